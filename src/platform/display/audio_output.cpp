// Placeholder until sound output lands: always silent.
#include "platform/display/audio_output.h"

namespace bh {
struct AudioOutput::Impl {};
AudioOutput::AudioOutput(Engine&) : impl_(std::make_unique<Impl>()) {}
AudioOutput::~AudioOutput() = default;
bool AudioOutput::available() const { return false; }
void AudioOutput::update() {}
}  // namespace bh
