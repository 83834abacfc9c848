/*
 * Turns the JSON text of a skeleton into a SkelData, or into one error text and a null result.
 * SkelData_Read parses the text into a json-c tree and hands its root to a Reader, which fills
 * m_data in a fixed order: bones, slots, skins, events, animations. Each stage looks up names that
 * earlier stages stored, so the order can't be changed. The helpers return false on bad input
 * after writing to the shared m_error, and callers pass that failure straight up, adding the name
 * of the bone, skin, event or animation in places.
 */
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/sprites/skeleton/skel_read.h"

namespace {

// Ceilings on what one skeleton may hold; a text asking for more is refused.
constexpr size_t kMaxBones = 4096;
constexpr size_t kMaxSlots = 4096;
// Applies to one number list at a time, not to their sum: vertices, uvs and triangles are each
// held to 1048576 values, which is 524288 coordinate pairs.
constexpr size_t kMaxVertexFloats = 1 << 20;

// Drops the one reference held on the parsed root, which releases the whole tree beneath it.
// Pointers obtained from the tree are borrowed and end with it, so texts are copied into
// std::string while reading.
struct JsonFree {
    void operator()(json_object* o) const { json_object_put(o); }
};

// Holds the state of one read. The atlas is borrowed, and attachments keep raw pointers to its
// regions, so it must outlive the SkelData that is returned. The error string must be empty at the
// start, because Fail writes only into an empty one.
class Reader {
  public:
    Reader(SkelAtlas* atlas, std::string* error) : m_atlas(atlas), m_error(error) {}
    std::unique_ptr<SkelData> Read(json_object* root);

  private:
    // Keeps the first message, which is the one closest to the cause; later calls on the way out
    // leave it alone. Returning false lets callers report and leave in one statement. To replace a
    // message, clear m_error first, as Skin and Animation do.
    bool Fail(const std::string& text) {
        if (m_error->empty()) *m_error = text;
        return false;
    }
    // Unlike Fail, this rewrites a message that is already there, putting the context in front:
    // "x" is not a number becomes bone "arm": "x" is not a number.
    bool Prefix(const std::string& text) {
        *m_error = text + *m_error;
        return false;
    }
    // Gives null when o is null, is not an object or lacks the key. json-c also represents a JSON
    // null as a null pointer, so a key set to null reads as absent and the helpers below use their
    // fallback.
    static json_object* Get(json_object* o, const char* key) {
        json_object* v = nullptr;
        return o != nullptr && json_object_is_type(o, json_type_object) &&
                       json_object_object_get_ex(o, key, &v)
                   ? v
                   : nullptr;
    }
    static bool IsNumber(json_object* v) {
        return json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int);
    }
    // An absent value takes the fallback, but a present value of the wrong type is an error. A
    // number written as a text, such as "5", is refused.
    bool Float(json_object* o, const char* key, float fallback, float* out) {
        json_object* v = Get(o, key);
        if (v == nullptr) {
            *out = fallback;
            return true;
        }
        if (!IsNumber(v)) return Fail(std::string("\"") + key + "\" is not a number");
        // The check is made on the double, before narrowing, so infinities, NaN and magnitudes
        // above 1e9 don't reach the model.
        const double d = json_object_get_double(v);
        if (!std::isfinite(d) || std::fabs(d) > 1e9)
            return Fail(std::string("\"") + key + "\" is out of range");
        *out = float(d);
        return true;
    }
    // Reads through Float, so its limit of 1e9 also keeps the cast inside the int32_t range (about
    // 2.147e9). A fraction is cut towards zero: 2.9 gives 2 and -2.9 gives -2.
    bool Int(json_object* o, const char* key, int32_t fallback, int32_t* out) {
        float f = 0;
        if (!Float(o, key, float(fallback), &f)) return false;
        *out = int32_t(f);
        return true;
    }
    bool Text(json_object* o, const char* key, const std::string& fallback, std::string* out) {
        json_object* v = Get(o, key);
        if (v == nullptr || json_object_is_type(v, json_type_null)) {
            *out = fallback;
            return true;
        }
        if (!json_object_is_type(v, json_type_string))
            return Fail(std::string("\"") + key + "\" is not a text");
        *out = json_object_get_string(v);
        return true;
    }
    // Reads hexadecimal digits without a leading sign: eight with alpha, six without. An absent or
    // empty text leaves *out as it was, so the caller's initial colour is the default; `present`
    // tells the two cases apart.
    bool Colour(json_object* o, const char* key, bool alpha, SkelColour* out, bool* present = nullptr) {
        std::string text;
        if (!Text(o, key, "", &text)) return false;
        if (present != nullptr) *present = !text.empty();
        if (text.empty()) return true;
        const size_t digits = alpha ? 8 : 6;
        // Length and digits are checked first because std::stoul throws on a text it can't
        // convert, and nothing here catches that.
        if (text.size() != digits || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return Fail(std::string("\"") + key + "\" is not a colour");
        float c[4] = {1, 1, 1, 1};
        // Two digits make one channel, scaled from 0..255 to 0..1. With six digits, "ff8000" gives
        // 1, about 0.502 and 0, and the alpha already in *out is kept.
        for (size_t i = 0; i < digits / 2; ++i)
            c[i] = float(std::stoul(text.substr(i * 2, 2), nullptr, 16)) / 255.0f;
        *out = {c[0], c[1], c[2], alpha ? c[3] : out->a};
        return true;
    }
    // Appends to *out, which callers pass in empty. A missing list counts as an empty one and
    // succeeds; the length is checked before memory is reserved for it.
    bool Floats(json_object* o, const char* key, std::vector<float>* out) {
        json_object* v = Get(o, key);
        if (v == nullptr) return true;
        if (!json_object_is_type(v, json_type_array))
            return Fail(std::string("\"") + key + "\" is not a list");
        const size_t n = json_object_array_length(v);
        if (n > kMaxVertexFloats) return Fail(std::string("\"") + key + "\" is too long");
        out->reserve(n);
        for (size_t i = 0; i < n; ++i) {
            json_object* e = json_object_array_get_idx(v, i);
            if (!IsNumber(e)) return Fail(std::string("\"") + key + "\" holds a value that is not a number");
            const double d = json_object_get_double(e);
            if (!std::isfinite(d) || std::fabs(d) > 1e9)
                return Fail(std::string("\"") + key + "\" is out of range");
            out->push_back(float(d));
        }
        return true;
    }

    bool Bones(json_object* list);
    bool Slots(json_object* list);
    bool Skins(json_object* skins);
    bool Skin(const std::string& name, json_object* slots);
    // Returns null after setting m_error; the message doesn't name the attachment, which Skin
    // adds.
    std::unique_ptr<SkelAttachment> Attachment(const std::string& key, json_object* o);
    bool Events(json_object* events);
    bool Animation(const std::string& name, json_object* o);
    bool Keys(json_object* keys, SkelTimeline* t, const char* what, float* duration);

    SkelAtlas* m_atlas;
    std::string* m_error;
    std::unique_ptr<SkelData> m_data;
};

// Bones are appended one at a time and a parent is looked up only among those already stored. A
// parent therefore has a lower index than its child, which rules out cycles and lets later code
// work through the list from front to back. For root, arm (parent root) and hand (parent arm), the
// parents become -1, 0 and 1.
bool Reader::Bones(json_object* list) {
    if (list == nullptr) return Fail("the skeleton has no bones");
    if (!json_object_is_type(list, json_type_array)) return Fail("\"bones\" is not a list");
    const size_t n = json_object_array_length(list);
    if (n == 0 || n > kMaxBones) return Fail("the skeleton has no bones or too many");
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        SkelBoneData b;
        // FindBone returns this field, so it has to equal the position the bone gets in
        // m_data->bones.
        b.index = int32_t(i);
        std::string parent;
        if (!Text(o, "name", "", &b.name) || !Text(o, "parent", "", &parent)) return false;
        if (b.name.empty()) return Fail("bone " + std::to_string(i) + " has no name");
        if (m_data->FindBone(b.name) >= 0) return Fail("bone \"" + b.name + "\" is named twice");
        if (!parent.empty()) {
            b.parent = m_data->FindBone(parent);
            if (b.parent < 0)
                return Fail("bone \"" + b.name + "\": parent \"" + parent + "\" is not an earlier bone");
        } else if (i != 0) {
            // Only bone 0 may lack a parent, so the skeleton has exactly one root. Bone 0 can't
            // name a parent either, since no bone is stored yet when it is read.
            return Fail("bone \"" + b.name + "\" has no parent");
        }
        if (!Float(o, "length", 0, &b.length) || !Float(o, "x", 0, &b.x) || !Float(o, "y", 0, &b.y) ||
            !Float(o, "rotation", 0, &b.rotation) || !Float(o, "scaleX", 1, &b.scale_x) ||
            !Float(o, "scaleY", 1, &b.scale_y))
            return Prefix("bone \"" + b.name + "\": ");
        m_data->bones.push_back(std::move(b));
    }
    return true;
}

// Needs the bones in place, because each slot is tied to one by index. A skeleton without a slot
// list is accepted. The setup attachment is kept as a name and not checked here, since skins are
// read later.
bool Reader::Slots(json_object* list) {
    if (list == nullptr) return true;
    if (!json_object_is_type(list, json_type_array)) return Fail("\"slots\" is not a list");
    const size_t n = json_object_array_length(list);
    if (n > kMaxSlots) return Fail("the skeleton has too many slots");
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        SkelSlotData s;
        s.index = int32_t(i);
        std::string bone, blend;
        if (!Text(o, "name", "", &s.name) || !Text(o, "bone", "", &bone) ||
            !Text(o, "attachment", "", &s.attachment) || !Text(o, "blend", "normal", &blend) ||
            !Colour(o, "color", true, &s.colour) || !Colour(o, "dark", false, &s.dark, &s.has_dark))
            return false;
        if (s.name.empty()) return Fail("slot " + std::to_string(i) + " has no name");
        if (m_data->FindSlot(s.name) >= 0) return Fail("slot \"" + s.name + "\" is named twice");
        s.bone = m_data->FindBone(bone);
        if (s.bone < 0) return Fail("slot \"" + s.name + "\": no bone \"" + bone + "\"");
        // The position in this table is cast to SkelBlend, so its order must match the enum:
        // "multiply" is found at 2, which is SkelBlend::Multiply.
        static const char* const kBlends[] = {"normal", "additive", "multiply", "screen"};
        const auto it = std::find(std::begin(kBlends), std::end(kBlends), blend);
        if (it == std::end(kBlends)) return Fail("slot \"" + s.name + "\": unknown blend \"" + blend + "\"");
        s.blend = SkelBlend(it - std::begin(kBlends));
        // The dark colour is read without alpha and starts with alpha 0, so a dark colour that was
        // given is made opaque here, while an absent one stays at zero.
        if (s.has_dark) s.dark.a = 1;
        m_data->slots.push_back(std::move(s));
    }
    return true;
}

// Builds one attachment from its JSON object, choosing the class by "type", which defaults to a
// region. `key` is the name in the skin and also the default for the atlas path, so "path" is
// needed only where the two differ. Each branch sets the name before returning because
// SkelSkin::Add files the attachment under it.
std::unique_ptr<SkelAttachment> Reader::Attachment(const std::string& key, json_object* o) {
    std::string type, path;
    if (!json_object_is_type(o, json_type_object)) {
        Fail("is not an object");
        return nullptr;
    }
    if (!Text(o, "type", "region", &type) || !Text(o, "path", key, &path)) return nullptr;
    // Stores the region and reports whether there was one. Without an atlas the lookup fails too,
    // so region and mesh attachments can't be read then, while bounding boxes and clipping
    // polygons can.
    const auto region_of = [&](SkelAtlasRegion** out) {
        *out = m_atlas != nullptr ? m_atlas->FindRegion(path) : nullptr;
        return *out != nullptr || Fail("no region \"" + path + "\" in the atlas");
    };
    if (type == "region") {
        auto a = std::make_unique<SkelRegionAttachment>();
        if (!region_of(&a->region) || !Float(o, "x", 0, &a->x) || !Float(o, "y", 0, &a->y) ||
            !Float(o, "rotation", 0, &a->rotation) || !Float(o, "scaleX", 1, &a->scale_x) ||
            !Float(o, "scaleY", 1, &a->scale_y) || !Float(o, "width", 32, &a->width) ||
            !Float(o, "height", 32, &a->height) || !Colour(o, "color", true, &a->colour))
            return nullptr;
        a->name = key;
        // Has to come after the region, the size and the transform are read, since the corners and
        // texture coordinates are computed from them once and stored.
        a->UpdateOffset();
        return a;
    }
    // Loads the vertex list and checks that it consists of plain x, y pairs. With `counted`, a
    // "vertexCount" must agree with the length: 8 floats need a count of 4. If that field is
    // absent the count is taken from the list, leaving only the test for an odd length.
    const auto vertices = [&](SkelVertexAttachment* a, bool counted) {
        if (!Floats(o, "vertices", &a->vertices)) return false;
        int32_t count = int32_t(a->vertices.size() / 2);
        if (counted && !Int(o, "vertexCount", count, &count)) return false;
        if (a->vertices.size() % 2 != 0 || size_t(count) * 2 != a->vertices.size())
            return Fail("the vertices are not pairs of coordinates (weighted vertices are not read)");
        return true;
    };
    if (type == "mesh") {
        auto a = std::make_unique<SkelMeshAttachment>();
        std::vector<float> triangles;
        if (!region_of(&a->region) || !vertices(a.get(), false) || !Floats(o, "uvs", &a->region_uvs) ||
            !Floats(o, "triangles", &triangles) || !Colour(o, "color", true, &a->colour))
            return nullptr;
        // A mesh carries no vertex count of its own here, so the texture coordinates serve as the
        // measure: one u, v pair for each x, y pair. A longer vertex list means its entries are
        // not plain pairs.
        if (a->region_uvs.size() != a->vertices.size()) {
            Fail("\"uvs\" and \"vertices\" differ in length (weighted vertices are not read)");
            return nullptr;
        }
        if (triangles.size() % 3 != 0) {
            Fail("\"triangles\" is not a list of triangles");
            return nullptr;
        }
        const size_t count = a->vertices.size() / 2;
        // Indices arrive as floats, so each must be whole and below the vertex count. With 4
        // vertices, 0 to 3 pass, while 4, -1 and 1.5 are refused. The list limit keeps the count
        // at or below 524288, which a float represents exactly.
        for (float t : triangles) {
            if (t < 0 || t >= float(count) || t != std::floor(t)) {
                Fail("a triangle names a vertex that does not exist");
                return nullptr;
            }
            a->triangles.push_back(uint16_t(t));
        }
        if (count > 65535) {
            Fail("the mesh has too many vertices");
            return nullptr;
        }
        a->name = key;
        // Needs both the region and region_uvs, and fills the page coordinates from them.
        a->UpdateUVs();
        return a;
    }
    if (type == "boundingbox") {
        auto a = std::make_unique<SkelBoundingBoxAttachment>();
        if (!vertices(a.get(), true)) return nullptr;
        a->name = key;
        return a;
    }
    if (type == "clipping") {
        auto a = std::make_unique<SkelClippingAttachment>();
        std::string end;
        if (!vertices(a.get(), true) || !Text(o, "end", "", &end)) return nullptr;
        // The end slot is stored as an index, so all slots must be read before any skin. Without a
        // name, end_slot keeps its -1.
        if (!end.empty()) {
            a->end_slot = m_data->FindSlot(end);
            if (a->end_slot < 0) {
                Fail("no end slot \"" + end + "\"");
                return nullptr;
            }
        }
        a->name = key;
        return a;
    }
    Fail("unknown type \"" + type + "\"");
    return nullptr;
}

// Reads a two-level object: slot name, then attachment name, then the attachment. Null `slots`
// gives an empty skin, which is still registered. The skin joins m_data only after all its
// attachments were read.
bool Reader::Skin(const std::string& name, json_object* slots) {
    if (name.empty()) return Fail("a skin has no name");
    if (m_data->FindSkin(name) != nullptr) return Fail("skin \"" + name + "\" is named twice");
    auto skin = std::make_unique<SkelSkin>();
    skin->name = name;
    if (slots != nullptr) {
        if (!json_object_is_type(slots, json_type_object))
            return Fail("skin \"" + name + "\" is not an object");
        json_object_object_foreach(slots, slot_name, attachments) {
            const int32_t slot = m_data->FindSlot(slot_name);
            if (slot < 0) return Fail("skin \"" + name + "\": no slot \"" + slot_name + "\"");
            if (!json_object_is_type(attachments, json_type_object))
                return Fail("skin \"" + name + "\", slot \"" + slot_name + "\" is not an object");
            json_object_object_foreach(attachments, attachment_name, value) {
                std::unique_ptr<SkelAttachment> a = Attachment(attachment_name, value);
                if (a == nullptr) {
                    // Attachment has already filled m_error, and Fail would not overwrite it. The
                    // text is saved and cleared so that the skin and attachment names can be put
                    // in front.
                    const std::string why = *m_error;
                    m_error->clear();
                    return Fail("skin \"" + name + "\", attachment \"" + attachment_name + "\": " + why);
                }
                skin->Add(slot, std::move(a));
            }
        }
    }
    // The raw pointer stays good after the move below, because the skin itself stays where it is
    // on the heap and only its owner changes.
    if (name == "default") m_data->default_skin = skin.get();
    m_data->skins.push_back(std::move(skin));
    return true;
}

// Accepts two layouts: an object that maps skin names to their slots, or a list of objects with
// "name" and "attachments". Both end in Skin. A list entry that is not an object yields an empty
// name, which Skin refuses.
bool Reader::Skins(json_object* skins) {
    if (skins == nullptr) return true;
    if (json_object_is_type(skins, json_type_object)) {
        json_object_object_foreach(skins, name, slots) {
            if (!Skin(name, slots)) return false;
        }
        return true;
    }
    if (!json_object_is_type(skins, json_type_array))
        return Fail("\"skins\" is neither an object nor a list");
    for (size_t i = 0; i < json_object_array_length(skins); ++i) {
        json_object* o = json_object_array_get_idx(skins, i);
        std::string name;
        if (!Text(o, "name", "", &name) || !Skin(name, Get(o, "attachments"))) return false;
    }
    return true;
}

// Stores the default values of each event. Events are held through unique_ptr, so the pointers
// that animation events keep to them survive growth of the list.
bool Reader::Events(json_object* events) {
    if (events == nullptr) return true;
    if (!json_object_is_type(events, json_type_object)) return Fail("\"events\" is not an object");
    json_object_object_foreach(events, name, o) {
        auto e = std::make_unique<SkelEventData>();
        e->name = name;
        if (!Int(o, "int", 0, &e->int_value) || !Float(o, "float", 0, &e->float_value) ||
            !Text(o, "string", "", &e->string_value))
            return Prefix("event \"" + e->name + "\": ");
        m_data->events.push_back(std::move(e));
    }
    return true;
}

// Reads one timeline's keys; `what` names the value fields.
bool Reader::Keys(json_object* keys, SkelTimeline* t, const char* what, float* duration) {
    if (!json_object_is_type(keys, json_type_array))
        return Fail(std::string("\"") + what + "\" is not a list");
    float last = -1;
    for (size_t i = 0; i < json_object_array_length(keys); ++i) {
        json_object* k = json_object_array_get_idx(keys, i);
        float time = 0;
        if (!Float(k, "time", 0, &time)) return false;
        // Equal times are allowed, falling ones are not: 0, 0.5, 0.5 passes and 0.5, 0.2 fails.
        if (time < 0 || time < last)
            return Fail(std::string("the \"") + what + "\" keys are not in time order");
        last = time;
        std::string curve;
        if (!Text(k, "curve", "", &curve)) return false;
        t->times.push_back(time);
        // Only the text "stepped" is told apart; another text, or none, stores 0. A curve that is
        // present but not a text is an error.
        t->stepped.push_back(curve == "stepped");
        float a = 0, b = 0;
        SkelColour c;
        std::string name;
        bool ok = true;
        switch (t->kind) {
        case SkelTimelineKind::Rotate:
            ok = Float(k, "angle", 0, &a);
            t->values.push_back(a);
            break;
        case SkelTimelineKind::Translate:
            ok = Float(k, "x", 0, &a) && Float(k, "y", 0, &b);
            t->values.insert(t->values.end(), {a, b});
            break;
        case SkelTimelineKind::Scale:
            // A missing scale axis means 1, the neutral factor, whereas missing angles and offsets
            // mean 0.
            ok = Float(k, "x", 1, &a) && Float(k, "y", 1, &b);
            t->values.insert(t->values.end(), {a, b});
            break;
        case SkelTimelineKind::Colour:
            ok = Colour(k, "color", true, &c);
            t->values.insert(t->values.end(), {c.r, c.g, c.b, c.a});
            break;
        case SkelTimelineKind::Attachment:
            // A missing or null name is stored as an empty text, which stands for showing no
            // attachment from this key on.
            ok = Text(k, "name", "", &name);
            t->names.push_back(name);
            break;
        }
        if (!ok) return false;
        *duration = std::max(*duration, time);
    }
    // A timeline without keys is refused, so each stored timeline has at least a first key.
    return !t->times.empty() || Fail(std::string("\"") + what + "\" has no keys");
}

// Resolves bone, slot and event names to indices and pointers, so those three must be complete
// before. Only "bones", "slots" and "events" are looked at; other entries are passed over without
// an error. The duration becomes the latest time found among all keys and events.
bool Reader::Animation(const std::string& name, json_object* o) {
    auto anim = std::make_unique<SkelAnimation>();
    anim->name = name;
    if (!json_object_is_type(o, json_type_object)) return Fail("animation \"" + name + "\" is not an object");
    // Puts the animation's name in front of the message. If a helper has already left one in
    // m_error it wins over `why`, which is why the calls after a failed helper pass an empty text.
    const auto fail = [&](const std::string& why) {
        const std::string inner = m_error->empty() ? why : *m_error;
        m_error->clear();
        return Fail("animation \"" + name + "\": " + inner);
    };
    if (json_object* bones = Get(o, "bones")) {
        if (!json_object_is_type(bones, json_type_object)) return fail("\"bones\" is not an object");
        json_object_object_foreach(bones, bone_name, timelines) {
            const int32_t bone = m_data->FindBone(bone_name);
            if (bone < 0) return fail(std::string("no bone \"") + bone_name + "\"");
            if (!json_object_is_type(timelines, json_type_object))
                return fail("a bone entry is not an object");
            json_object_object_foreach(timelines, kind, keys) {
                SkelTimeline t;
                t.target = bone;
                if (std::strcmp(kind, "rotate") == 0)
                    t.kind = SkelTimelineKind::Rotate;
                else if (std::strcmp(kind, "translate") == 0)
                    t.kind = SkelTimelineKind::Translate;
                else if (std::strcmp(kind, "scale") == 0)
                    t.kind = SkelTimelineKind::Scale;
                else
                    return fail(std::string("unknown bone timeline \"") + kind + "\"");
                // The kind also serves as the field name in messages. The duration is shared by
                // all timelines, so Keys only ever raises it.
                if (!Keys(keys, &t, kind, &anim->duration)) return fail("");
                anim->timelines.push_back(std::move(t));
            }
        }
    }
    if (json_object* slots = Get(o, "slots")) {
        if (!json_object_is_type(slots, json_type_object)) return fail("\"slots\" is not an object");
        json_object_object_foreach(slots, slot_name, timelines) {
            const int32_t slot = m_data->FindSlot(slot_name);
            if (slot < 0) return fail(std::string("no slot \"") + slot_name + "\"");
            if (!json_object_is_type(timelines, json_type_object))
                return fail("a slot entry is not an object");
            json_object_object_foreach(timelines, kind, keys) {
                SkelTimeline t;
                t.target = slot;
                if (std::strcmp(kind, "attachment") == 0)
                    t.kind = SkelTimelineKind::Attachment;
                else if (std::strcmp(kind, "color") == 0)
                    t.kind = SkelTimelineKind::Colour;
                else
                    return fail(std::string("unknown slot timeline \"") + kind + "\"");
                if (!Keys(keys, &t, kind, &anim->duration)) return fail("");
                anim->timelines.push_back(std::move(t));
            }
        }
    }
    if (json_object* events = Get(o, "events")) {
        if (!json_object_is_type(events, json_type_array)) return fail("\"events\" is not a list");
        float last = -1;
        for (size_t i = 0; i < json_object_array_length(events); ++i) {
            json_object* k = json_object_array_get_idx(events, i);
            SkelEvent e;
            std::string event_name;
            if (!Float(k, "time", 0, &e.time) || !Text(k, "name", "", &event_name)) return fail("");
            e.data = m_data->FindEvent(event_name);
            if (e.data == nullptr) return fail("no event \"" + event_name + "\"");
            if (e.time < last) return fail("the events are not in time order");
            last = e.time;
            // Records whether the key has its own text, since e.string_value is empty both for a
            // missing text and for one given as "". The event's default text is not copied here.
            e.has_string = Get(k, "string") != nullptr;
            // The numbers fall back to the event's defaults: with a default int of 5, a key
            // without "int" gets 5.
            if (!Int(k, "int", e.data->int_value, &e.int_value) ||
                !Float(k, "float", e.data->float_value, &e.float_value) ||
                !Text(k, "string", "", &e.string_value))
                return fail("");
            // An event after the last key lengthens the animation: keys up to 1.0 and an event at
            // 1.5 give a duration of 1.5.
            anim->duration = std::max(anim->duration, e.time);
            anim->events.push_back(std::move(e));
        }
    }
    m_data->animations.push_back(std::move(anim));
    return true;
}

// The chain stops at the first stage that fails, and the caller then gets null and no partial
// data.
std::unique_ptr<SkelData> Reader::Read(json_object* root) {
    if (!json_object_is_type(root, json_type_object)) {
        Fail("the skeleton text is not a JSON object");
        return nullptr;
    }
    m_data = std::make_unique<SkelData>();
    if (!Bones(Get(root, "bones")) || !Slots(Get(root, "slots")) || !Skins(Get(root, "skins")) ||
        !Events(Get(root, "events")))
        return nullptr;
    if (json_object* animations = Get(root, "animations")) {
        if (!json_object_is_type(animations, json_type_object)) {
            Fail("\"animations\" is not an object");
            return nullptr;
        }
        json_object_object_foreach(animations, name, o) {
            if (!Animation(name, o)) return nullptr;
        }
    }
    // The explicit move is needed because m_data is a member, which a return statement doesn't
    // move from by itself.
    return std::move(m_data);
}

} // namespace

// `error` must not be null. It is cleared first, so it is empty on success and holds the reason on
// failure. A null `atlas` is allowed as long as the skins hold no region or mesh attachments.
std::unique_ptr<SkelData> SkelData_Read(const char* json, size_t size, SkelAtlas* atlas, std::string* error) {
    error->clear();
    json_tokener* tokener = json_tokener_new();
    if (tokener == nullptr) {
        *error = "out of memory";
        return nullptr;
    }
    // json-c takes the length as an int, so the size is capped at 1 << 30 to keep the cast
    // positive.
    std::unique_ptr<json_object, JsonFree> root(
        json_tokener_parse_ex(tokener, json, int(std::min<size_t>(size, 1u << 30))));
    // The status belongs to the tokener and must be taken before the tokener is freed. The parsed
    // tree is separate and lives on in `root`.
    const json_tokener_error status = json_tokener_get_error(tokener);
    json_tokener_free(tokener);
    if (root == nullptr || status != json_tokener_success) {
        *error = std::string("the skeleton text is not valid JSON: ") +
                 (status == json_tokener_continue ? "it ends too early" : json_tokener_error_desc(status));
        return nullptr;
    }
    Reader reader(atlas, error);
    return reader.Read(root.get());
}
