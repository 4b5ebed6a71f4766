// XML reading on pugixml: a document parsed from memory; elements are pugixml node pointers.
#include "platform/xml.h"

#include <pugixml.hpp>

namespace bh {

namespace {
// The pointer is the one internal_object() gave out; the rebuilt xml_node is a non-owning handle,
// so the document must still be loaded.
pugi::xml_node node(void* p) { return pugi::xml_node(static_cast<pugi::xml_node_struct*>(p)); }
}  // namespace

std::string XmlElement::name() const { return node_ ? node(node_).name() : ""; }

std::optional<std::string> XmlElement::attribute(const std::string& name) const {
    if (!node_) return std::nullopt;
    const pugi::xml_attribute a = node(node_).attribute(name.c_str());
    if (!a) return std::nullopt;
    // An attribute written as a="" gives an empty string, not nullopt.
    return std::string(a.value());
}

XmlElement XmlElement::child(const std::string& name) const {
    if (!node_) return {};
    // With no match the internal pointer is null, so the result is an empty element and lookups
    // can be chained without checks.
    return XmlElement(node(node_).child(name.c_str()).internal_object());
}

std::vector<XmlElement> XmlElement::children(const std::string& name) const {
    std::vector<XmlElement> out;
    if (!node_) return out;
    for (pugi::xml_node c : node(node_).children(name.c_str()))
        if (c.type() == pugi::node_element) out.push_back(XmlElement(c.internal_object()));
    return out;
}

std::string XmlElement::text() const {
    std::string out;
    if (!node_) return out;
    struct Collect : pugi::xml_tree_walker {
        std::string& out;
        explicit Collect(std::string& o) : out(o) {}
        bool for_each(pugi::xml_node& n) override {
            // The walk is depth-first, so <a>x<b>y</b>z</a> gives "xyz"; returning true keeps it
            // going.
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
            return true;
        }
    } collect(out);
    node(node_).traverse(collect);
    return out;
}

struct XmlDocument::Impl {
    pugi::xml_document doc;
    bool parsed = false;
};

XmlDocument::XmlDocument() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr can only delete Impl where the type is complete.
XmlDocument::~XmlDocument() = default;

bool XmlDocument::parse(const std::string& text, std::string& error) {
    // Cleared first, so that after a failed parse root() is empty even if an earlier one
    // succeeded. Loading also destroys the old nodes, so elements taken before must not be used.
    impl_->parsed = false;
    const pugi::xml_parse_result r = impl_->doc.load_buffer(text.data(), text.size(), pugi::parse_default);
    if (!r) {
        error = std::string(r.description()) + " at byte " + std::to_string(r.offset);
        return false;
    }
    // pugixml accepts several top-level elements, so <a/><b/> loads but is refused here with a
    // count of 2.
    int roots = 0;
    for (pugi::xml_node c : impl_->doc.children())
        if (c.type() == pugi::node_element) ++roots;
    if (roots != 1) {
        error = roots == 0 ? "no root element" : "more than one root element";
        return false;
    }
    impl_->parsed = true;
    return true;
}

XmlElement XmlDocument::root() const {
    if (!impl_->parsed) return {};
    return XmlElement(impl_->doc.document_element().internal_object());
}

}  // namespace bh
