// Reading .glb models into plain mesh data. The glTF library parses the file; everything it hands
// back (indices into lists, offsets into buffers, index values) is checked here before it is read,
// since a damaged file can hold any numbers there.
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>

#include "platform/engine/assets.h"
#include "platform/engine/content.h"

namespace bh {

namespace {

// node() calls itself for each child, so the nesting of the file becomes depth of the call stack.
// Scene roots start at depth 0: depth 256 is still read, 257 is refused.
constexpr int kMaxNodeDepth = 256;
// 256u << 20 is 268435456 bytes. load() tests it before reading the file, parse() tests it again
// on the bytes it is given.
constexpr size_t kMaxFileBytes = 256u << 20;  // far above any model of the game

// Nothing outside the .glb is ever opened: a buffer or image named by a file URI is not found.
bool noFileExists(const std::string&, void*) { return false; }
// The library asks for a path to be expanded; handing it back unchanged is enough, since the
// callbacks beside it find and read nothing.
std::string keepPath(const std::string& path, void*) { return path; }
bool noFileRead(std::vector<unsigned char>*, std::string*, const std::string&, void*) { return false; }
bool noFileWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }
// Pictures inside the file are not decoded: models carry colours, not textures.
bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
               void*) {
    // True reports the picture as handled. False would make the library refuse the whole model for
    // a picture that is not used.
    return true;
}

// Returns 0 for a type that component() cannot read; view() turns that 0 into an error before it
// is used as a size.
size_t componentBytes(int type) {
    switch (type) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
        default: return 0;
    }
}

// Matrix types end in the default: 0 components, which view() refuses as an unsupported element
// type.
size_t componentCount(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR: return 1;
        case TINYGLTF_TYPE_VEC2: return 2;
        case TINYGLTF_TYPE_VEC3: return 3;
        case TINYGLTF_TYPE_VEC4: return 4;
        default: return 0;
    }
}

// One accessor whose every element has been checked to lie inside its buffer.
struct View {
    // Points into a buffer of the tinygltf::Model and owns nothing, so a View must not outlive
    // that model.
    const unsigned char* data = nullptr;
    size_t count = 0, stride = 0, components = 0;
    int componentType = 0;
    bool normalized = false;

    // Neither argument is checked here: callers stay below count and components. With floats at
    // stride 12, element 2, component 1 is read at byte 2 * 12 + 1 * 4 = 28. A double holds each
    // of the integer types exactly, so indices survive the trip.
    double component(size_t element, size_t c) const {
        const unsigned char* p = data + element * stride + c * componentBytes(componentType);
        switch (componentType) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float f;
                // Offsets from the file need not be aligned for a float, so the bytes are copied
                // out instead of being read through a cast pointer.
                std::memcpy(&f, p, 4);
                return f;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                uint32_t u;
                std::memcpy(&u, p, 4);
                // The normalized flag has no effect on this type, which is why callers that want a
                // share of 0..1 do not accept it.
                return u;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t u;
                std::memcpy(&u, p, 2);
                return normalized ? u / 65535.0 : u;
            }
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                int16_t s;
                std::memcpy(&s, p, 2);
                // The signed range is lopsided: -32768 / 32767 falls slightly below -1 and is
                // raised to -1, while 32767 gives exactly 1.
                return normalized ? std::max(s / 32767.0, -1.0) : s;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[0] / 255.0 : p[0];
            case TINYGLTF_COMPONENT_TYPE_BYTE: {
                // The byte has to be reinterpreted as signed first: 0xFF is -1 here, not 255.
                const auto s = static_cast<int8_t>(p[0]);
                return normalized ? std::max(s / 127.0, -1.0) : s;
            }
        }
        return 0;
    }
};

// Follows the chain accessor, buffer view, buffer, checking each index before it is used, and then
// checks that the last element ends inside the buffer view. After that, component() can read
// without tests of its own. `what` names the attribute in messages.
View view(const tinygltf::Model& m, int index, const std::string& what) {
    if (index < 0 || static_cast<size_t>(index) >= m.accessors.size())
        throw ContentError(what + ": accessor " + std::to_string(index) + " does not exist");
    const tinygltf::Accessor& a = m.accessors[index];
    const std::string name = what + " (accessor " + std::to_string(index) + ")";
    if (a.sparse.isSparse) throw ContentError(name + ": sparse accessors are not supported");
    View v;
    v.componentType = a.componentType;
    v.components = componentCount(a.type);
    v.normalized = a.normalized;
    v.count = a.count;
    const size_t cb = componentBytes(a.componentType);
    if (cb == 0 || v.components == 0) throw ContentError(name + ": unsupported element type");
    if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= m.bufferViews.size())
        throw ContentError(name + ": buffer view " + std::to_string(a.bufferView) + " does not exist");
    const tinygltf::BufferView& bv = m.bufferViews[a.bufferView];
    if (bv.buffer < 0 || static_cast<size_t>(bv.buffer) >= m.buffers.size())
        throw ContentError(name + ": buffer " + std::to_string(bv.buffer) + " does not exist");
    const std::vector<unsigned char>& buf = m.buffers[bv.buffer].data;
    // An element takes at least one byte, so a larger count is impossible. Testing it first bounds
    // the stride * count product below, and also the memory callers reserve from count.
    if (v.count > buf.size()) throw ContentError(name + ": reaches past the end of its buffer");
    const size_t elem = cb * v.components;
    // A stride of 0 means the elements are packed: 3 floats then step by 12 bytes. Interleaved
    // data gives a larger one, such as 32.
    v.stride = bv.byteStride ? bv.byteStride : elem;
    if (v.stride < elem || v.stride > 255) throw ContentError(name + ": its stride does not fit its elements");
    // All in 64 bits: count and offsets come from the file and may be huge.
    const uint64_t need = v.count == 0 ? 0 : uint64_t(a.byteOffset) + uint64_t(v.stride) * (v.count - 1) + elem;
    // The last element needs its own bytes, not a full stride: 3 elements of 12 bytes at stride 16
    // from offset 4 need 4 + 32 + 12 = 48. The offset is compared with the buffer size first,
    // because the unsigned subtraction after it would otherwise wrap round to a huge number.
    if (bv.byteOffset > buf.size() || bv.byteLength > buf.size() - bv.byteOffset || need > bv.byteLength)
        throw ContentError(name + ": reaches past the end of its buffer");
    v.data = buf.data() + bv.byteOffset + a.byteOffset;
    return v;
}

// A full matrix takes precedence over separate parts. Otherwise the result is translation *
// rotation * scale, so a point is scaled first and moved last; a part that is absent or of the
// wrong length is left out.
Mat4 nodeMatrix(const tinygltf::Node& n) {
    if (n.matrix.size() == 16) {
        Mat4 m;
        // Both sides are column-major: values 12, 13 and 14 land in m[3][0..2], the translation.
        for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = static_cast<float>(n.matrix[i]);
        return m;
    }
    Mat4 m(1.0f);
    if (n.translation.size() == 3)
        m = glm::translate(m, Vec3(float(n.translation[0]), float(n.translation[1]), float(n.translation[2])));
    if (n.rotation.size() == 4) {
        // glTF stores x, y, z, w.
        Quat q(float(n.rotation[3]), float(n.rotation[0]), float(n.rotation[1]), float(n.rotation[2]));
        // A quaternion that is not of unit length would add scaling to the matrix, so it is
        // divided by its length. One of zero or non-finite length cannot be, and counts as no
        // rotation.
        const float len = glm::length(q);
        if (len > 0 && std::isfinite(len)) m = m * glm::mat4_cast(q / len);
    }
    if (n.scale.size() == 3) m = glm::scale(m, Vec3(float(n.scale[0]), float(n.scale[1]), float(n.scale[2])));
    return m;
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Walks a node tree and appends its meshes to `out`, with the node transforms already worked into
// the vertices. It keeps references to the file and the list, so both must outlive it. Each scene
// needs a Reader of its own, because `seen` covers one walk.
struct Reader {
    const tinygltf::Model& gm;
    std::vector<Model::Primitive>& out;
    // Sized from gm, so it must stay declared after it: members are initialised in order of
    // declaration.
    std::vector<bool> seen = std::vector<bool>(gm.nodes.size());

    // Several nodes may name the same mesh; each call appends another copy, placed by its own
    // `world`.
    void mesh(int index, const Mat4& world) {
        if (index < 0 || static_cast<size_t>(index) >= gm.meshes.size())
            throw ContentError("mesh " + std::to_string(index) + " does not exist");
        const tinygltf::Mesh& mesh = gm.meshes[index];
        // Normals need the inverse transpose to stay perpendicular under uneven scale. With scale
        // (2, 1, 1) the edge (1, 1, 0) becomes (2, 1, 0) and its normal (1, -1, 0) becomes (0.5,
        // -1, 0): their dot product is still 0. A scale of 0 has no inverse; primitive() replaces
        // the unusable normals that result.
        const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(world)));
        for (size_t pi = 0; pi < mesh.primitives.size(); ++pi) {
            const std::string where = "mesh \"" + mesh.name + "\" primitive " + std::to_string(pi);
            try {
                primitive(mesh.primitives[pi], world, normalMatrix);
            } catch (ContentError& e) {
                // Puts the mesh name and primitive number in front, since the messages thrown
                // below name just the attribute or value.
                throw ContentError(where + ": " + e.what());
            }
        }
    }

    // Positions come first, because their count is what the other attributes are measured against.
    // The result is built in a local and appended at the very end, so a primitive that fails
    // leaves nothing in `out`.
    void primitive(const tinygltf::Primitive& p, const Mat4& world, const glm::mat3& normalMatrix) {
        // The library leaves -1 when the file gives no mode, and glTF's default is triangles.
        if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) throw ContentError("only triangle lists are supported");
        // Gives -1 for a missing attribute, so one test on the sign decides whether to read it.
        auto attr = [&](const char* name) {
            auto it = p.attributes.find(name);
            return it == p.attributes.end() ? -1 : it->second;
        };
        const int posIndex = attr("POSITION");
        if (posIndex < 0) throw ContentError("has no POSITION");
        Model::Primitive prim;
        const View pos = view(gm, posIndex, "POSITION");
        if (pos.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || pos.components != 3)
            throw ContentError("POSITION must be 3 floats");
        prim.positions.reserve(pos.count);
        for (size_t i = 0; i < pos.count; ++i) {
            Vec3 v(world * Vec4(pos.component(i, 0), pos.component(i, 1), pos.component(i, 2), 1));
            // Tested after the transform, so it also catches numbers that overflow through the
            // node matrices. The bounds worked out in parse() rely on finite positions.
            if (!finite(v)) throw ContentError("POSITION " + std::to_string(i) + " is not a finite number");
            prim.positions.push_back(v);
        }
        const size_t n = prim.positions.size();

        if (int ni = attr("NORMAL"); ni >= 0) {
            const View nv = view(gm, ni, "NORMAL");
            if (nv.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || nv.components != 3 || nv.count != n)
                throw ContentError("NORMAL must be 3 floats per position");
            prim.normals.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                Vec3 v = normalMatrix * Vec3(nv.component(i, 0), nv.component(i, 1), nv.component(i, 2));
                const float len = glm::length(v);
                // Unlike a bad position, an unusable normal does not refuse the file: one of zero
                // or non-finite length becomes straight up. Dividing by it would spread NaN into
                // the shading.
                prim.normals.push_back(len > 1e-12f && std::isfinite(len) ? v / len : Vec3(0, 1, 0));
            }
        }
        if (int ti = attr("TEXCOORD_0"); ti >= 0) {
            const View tv = view(gm, ti, "TEXCOORD_0");
            // 32-bit integers are excluded because component() returns them unscaled even when
            // they are marked as normalised.
            const bool ok = tv.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT ||
                            (tv.normalized && tv.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
            if (!ok || tv.components != 2 || tv.count != n)
                throw ContentError("TEXCOORD_0 must be 2 floats (or normalised integers) per position");
            prim.uvs.reserve(n);
            for (size_t i = 0; i < n; ++i) prim.uvs.emplace_back(tv.component(i, 0), tv.component(i, 1));
        }
        if (int ci = attr("COLOR_0"); ci >= 0) {
            const View cv = view(gm, ci, "COLOR_0");
            const bool ok = cv.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT ||
                            (cv.normalized && (cv.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                                               cv.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT));
            if (!ok || (cv.components != 3 && cv.components != 4) || cv.count != n)
                throw ContentError("COLOR_0 must be 3 or 4 floats (or normalised integers) per position");
            prim.colors.reserve(n);
            // A colour without a fourth component gets alpha 1. The range test below is phrased as
            // "not inside 0..1" so that NaN, for which both comparisons are false, is refused as
            // well.
            for (size_t i = 0; i < n; ++i) {
                const Color c{float(cv.component(i, 0)), float(cv.component(i, 1)), float(cv.component(i, 2)),
                              cv.components == 4 ? float(cv.component(i, 3)) : 1.0f};
                // The colour multiplies the material's: only 0..1 makes sense (integers are by their nature).
                for (float v : {c.r, c.g, c.b, c.a})
                    if (!(v >= 0 && v <= 1))
                        throw ContentError("COLOR_0 " + std::to_string(i) + " is not between 0 and 1");
                prim.colors.push_back(c);
            }
        }

        if (p.indices >= 0) {
            const View iv = view(gm, p.indices, "indices");
            const bool ok = iv.components == 1 && !iv.normalized &&
                            (iv.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                             iv.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
                             iv.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
            if (!ok) throw ContentError("indices must be unsigned integers");
            prim.indices.reserve(iv.count);
            for (size_t i = 0; i < iv.count; ++i) {
                const double v = iv.component(i, 0);
                // From here on each stored index is below n, which smoothNormals() depends on when
                // it looks up positions without a test. With 4 vertices, index 3 passes and 4 is
                // refused.
                if (v >= double(n))
                    throw ContentError("index " + std::to_string(i) + " names vertex " +
                                       std::to_string(uint64_t(v)) + " of " + std::to_string(n));
                prim.indices.push_back(static_cast<uint32_t>(v));
            }
        } else {
            // Without an index list the vertices are used in order, three to a triangle, so their
            // numbers must fit the 32-bit index type.
            if (n > std::numeric_limits<uint32_t>::max()) throw ContentError("too many vertices");
            for (size_t i = 0; i < n; ++i) prim.indices.push_back(static_cast<uint32_t>(i));
        }
        if (prim.indices.size() % 3 != 0) throw ContentError("the triangle list does not end on a whole triangle");
        // Must come after the indices are filled and checked, since the normals are worked out
        // from the triangles.
        if (prim.normals.empty()) smoothNormals(prim);

        // A negative number means no material: the primitive then keeps its default name, colour
        // and factors.
        if (p.material >= 0) {
            if (static_cast<size_t>(p.material) >= gm.materials.size())
                throw ContentError("material " + std::to_string(p.material) + " does not exist");
            const tinygltf::Material& mat = gm.materials[p.material];
            prim.material = mat.name;
            const auto& f = mat.pbrMetallicRoughness.baseColorFactor;
            if (f.size() == 4) prim.baseColor = Color{float(f[0]), float(f[1]), float(f[2]), float(f[3])};
            // The highlight and the sheen are drawn from these, so a value outside 0..1 would
            // blow a surface out or turn it black: refused rather than clamped.
            const auto factor = [&](double v, const char* name) {
                // The negated form refuses NaN too, which "v < 0 || v > 1" would let through.
                if (!(v >= 0 && v <= 1))
                    throw ContentError("material \"" + mat.name + "\": " + name + " " + std::to_string(v) +
                                       " is not between 0 and 1");
                return static_cast<float>(v);
            };
            prim.metallic = factor(mat.pbrMetallicRoughness.metallicFactor, "metallicFactor");
            prim.roughness = factor(mat.pbrMetallicRoughness.roughnessFactor, "roughnessFactor");
        }
        // Searching from position 0 makes this a prefix test: "paint" and "paint_red" are tinted,
        // "repaint" and "Paint" are not.
        prim.tinted = prim.material.rfind("paint", 0) == 0;
        out.push_back(std::move(prim));
    }

    // A file without normals is shaded smooth: each vertex takes the area-weighted normals of its
    // triangles.
    static void smoothNormals(Model::Primitive& prim) {
        prim.normals.assign(prim.positions.size(), Vec3(0));
        for (size_t i = 0; i + 2 < prim.indices.size(); i += 3) {
            const uint32_t a = prim.indices[i], b = prim.indices[i + 1], c = prim.indices[i + 2];
            // Left unnormalised on purpose: the cross product's length is twice the triangle's
            // area, which gives the weighting. Perpendicular sides of 2 and 2 add a vector of
            // length 4, sides of 1 and 1 one of length 1, and a collapsed triangle adds nothing.
            const Vec3 fn = glm::cross(prim.positions[b] - prim.positions[a], prim.positions[c] - prim.positions[a]);
            prim.normals[a] += fn;
            prim.normals[b] += fn;
            prim.normals[c] += fn;
        }
        // A vertex that no triangle uses, or whose triangles cancel out, has no direction and gets
        // straight up. Smoothing works per vertex number, not per position: without an index list
        // no vertex is shared, so each triangle comes out flat.
        for (auto& nrm : prim.normals) {
            const float len = glm::length(nrm);
            nrm = len > 1e-12f && std::isfinite(len) ? nrm / len : Vec3(0, 1, 0);
        }
    }

    void node(int index, const Mat4& parent, int depth) {
        if (index < 0 || static_cast<size_t>(index) >= gm.nodes.size())
            throw ContentError("node " + std::to_string(index) + " does not exist");
        // A node has at most one parent: this also stops a node listed among its own descendants.
        if (seen[index]) throw ContentError("node " + std::to_string(index) + " is placed more than once");
        // Marked before the children are visited; otherwise a node that is its own descendant
        // would be entered again and again until the depth limit.
        seen[index] = true;
        if (depth > kMaxNodeDepth) throw ContentError("nodes are nested more than " + std::to_string(kMaxNodeDepth) + " deep");
        const tinygltf::Node& n = gm.nodes[index];
        // The parent stands on the left, so a vertex goes through the node's own transform first
        // and then up towards the root.
        const Mat4 world = parent * nodeMatrix(n);
        // A node without a mesh still passes its transform on to its children.
        if (n.mesh >= 0) mesh(n.mesh, world);
        for (int c : n.children) node(c, world, depth + 1);
    }
};

}  // namespace

// Messages thrown here begin with a verb ("is larger than", "has no triangles") and name no file;
// load() adds the path.
std::shared_ptr<Model> Model::parse(const unsigned char* bytes, size_t size) {
    // Comes before the library call, which takes the length as an unsigned: within this limit the
    // cast below loses nothing.
    if (size > kMaxFileBytes) throw ContentError("is larger than " + std::to_string(kMaxFileBytes >> 20) + " MB");
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks(tinygltf::FsCallbacks{noFileExists, keepPath, noFileRead, noFileWrite, nullptr});
    loader.SetImageLoader(skipImage, nullptr);
    tinygltf::Model gm;
    std::string err, warn;
    bool loaded = false;
    try {
        loaded = loader.LoadBinaryFromMemory(&gm, &err, &warn, bytes, static_cast<unsigned>(size), "");
    } catch (const std::exception& e) {  // the library's own failures (out of memory, JSON) refuse the file too
        err = e.what();
    }
    // The library's text may end in line breaks, which are cut off so that they do not trail the
    // message.
    if (!loaded) {
        while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
        throw ContentError("is not a readable glTF binary: " + (err.empty() ? std::string("unknown error") : err));
    }
    auto model = std::make_shared<Model>();
    Reader reader{gm, model->primitives};
    if (!gm.scenes.empty()) {
        // A file that names no default scene holds a negative number here, and its first scene is
        // used.
        const int s = gm.defaultScene >= 0 ? gm.defaultScene : 0;
        if (static_cast<size_t>(s) >= gm.scenes.size()) throw ContentError("its default scene does not exist");
        for (int n : gm.scenes[s].nodes) reader.node(n, Mat4(1.0f), 0);
        // The version for a distant view: a scene of its own named "far", read and checked alike.
        for (size_t i = 0; i < gm.scenes.size(); ++i) {
            // The main scene is skipped even if it is itself named "far". Of several others with
            // that name the first counts, because of the break below.
            if (static_cast<int>(i) == s || gm.scenes[i].name != "far") continue;
            // A fresh Reader has its own record of visited nodes, so the far scene may use nodes
            // that the main scene has already placed.
            Reader far{gm, model->farPrimitives};
            try {
                for (int n : gm.scenes[i].nodes) far.node(n, Mat4(1.0f), 0);
            } catch (ContentError& e) {
                throw ContentError("its far scene: " + std::string(e.what()));
            }
            break;
        }
    } else {
        // With no scene there is nothing that places nodes, so each mesh is taken once,
        // untransformed.
        for (size_t i = 0; i < gm.meshes.size(); ++i) reader.mesh(static_cast<int>(i), Mat4(1.0f));
    }
    // The first vertex sets both corners, so whatever the bounds held before does not stretch the
    // box: a model spanning 5 to 7 is not widened to include 0.
    bool any = false;
    for (auto& p : model->primitives) {
        for (auto& v : p.positions) {
            model->boundsMin = any ? glm::min(model->boundsMin, v) : v;
            model->boundsMax = any ? glm::max(model->boundsMax, v) : v;
            any = true;
        }
    }
    // The far primitives are not counted, neither here nor in the bounds: a file with vertices in
    // its far scene alone is refused.
    if (!any) throw ContentError("has no triangles to draw");
    return model;
}

std::shared_ptr<Model> Model::load(const std::filesystem::path& file, const std::string& path) {
    try {
        std::error_code ec;
        // The error_code form reports a missing file through `ec` instead of throwing a filesystem
        // error, which the handler below would not catch.
        const auto size = std::filesystem::file_size(file, ec);
        if (ec) throw ContentError("cannot be read");
        if (size > kMaxFileBytes) throw ContentError("is larger than " + std::to_string(kMaxFileBytes >> 20) + " MB");
        std::ifstream in(file, std::ios::binary);
        if (!in) throw ContentError("cannot be read");
        // The extra parentheses round the first iterator are needed: without them the line would
        // declare a function.
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) throw ContentError("cannot be read");
        return parse(bytes.data(), bytes.size());
    } catch (ContentError& e) {
        // Caught by non-const reference and passed on with a bare throw, so the caller receives
        // this same error with the path added. A place already recorded is kept behind it, as
        // "path: place".
        e.where = e.where.empty() ? path : path + ": " + e.where;
        throw;
    }
}

// Registers a check that loads each .glb directly inside the models folder and gathers the
// failures, so one broken file does not hide the next.
void addModelCheck() {
    Content::addCheck([](Content& content) {
        std::vector<std::string> errors;
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        // If the folder cannot be opened, `ec` takes the error and the loop has nothing to visit,
        // so the check reports no errors.
        for (auto& entry : std::filesystem::directory_iterator(content.root() / "models", ec))
            if (entry.is_regular_file() && entry.path().extension() == ".glb") files.push_back(entry.path());
        // Directory order is unspecified; sorting keeps the messages in the same order from run to
        // run.
        std::sort(files.begin(), files.end());
        for (auto& f : files) {
            try {
                // The model itself is dropped: what matters is whether loading throws.
                Model::load(f, "models/" + f.filename().string());
            } catch (const ContentError& e) {
                errors.push_back("content/" + e.message());  // named as the other content files are
            }
        }
        return errors;
    });
}

}  // namespace bh
