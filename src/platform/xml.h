// Reading XML documents: elements, their attributes and their text. Nothing is written.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bh {

/// An element of an XmlDocument; valid while the document lives. A default one is empty (null).
class XmlElement {
public:
    XmlElement() = default;
    explicit operator bool() const { return node_ != nullptr; }
    /// The element's name (case as written).
    std::string name() const;
    /// The value of attribute `name`, if the element has it.
    std::optional<std::string> attribute(const std::string& name) const;
    /// The first child element named `name`, or an empty element.
    XmlElement child(const std::string& name) const;
    /// Every child element named `name`, in document order.
    std::vector<XmlElement> children(const std::string& name) const;
    /// All text inside the element (its own and its descendants'), in document order.
    std::string text() const;

private:
    friend class XmlDocument;
    explicit XmlElement(void* node) : node_(node) {}
    void* node_ = nullptr;
};

/// A parsed XML document.
class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    /// Parses `text`; false and a reason (with the byte offset) when it is not well-formed XML.
    bool parse(const std::string& text, std::string& error);
    /// The root element, or an empty one before a successful parse.
    XmlElement root() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace bh
