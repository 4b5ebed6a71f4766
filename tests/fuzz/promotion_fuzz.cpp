// Fuzz target: the promotion list reader on a downloaded list of any bytes, from a fresh rotation
// and from one part-way through. A list that is not usable must come back as a problem; a crash,
// a sanitizer report or an exception is a fault, and so is a rotation counter that does anything
// but stay, move on by one or start again at 1.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ads/cross_promo.h"
#include "platform/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (double start : {0.0, 2.0, 40000.0}) {
        int32_t count = 3;
        double pick = start;
        const bh::CrossPromo::ListScan scan = bh::CrossPromo::readList(text, count, pick);
        // Unmoved when the list stops before its games; else the next id, or 1 after the last.
        if (pick != start && pick != start + 1 && pick != 1) std::abort();
        for (const auto& [thumb, link] : scan.picked) (void)(thumb.size() + link.size());
    }
    // The whole tree, as a reader of any element would walk it.
    bh::XmlDocument doc;
    std::string error;
    if (doc.parse(text, error)) (void)doc.root().text().size();
    return 0;
}
