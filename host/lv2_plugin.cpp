/*
 * Loads an LV2 plug-in through lilv, either from a bundle folder or by URI from LV2_PATH, sorts
 * its ports into audio, control and atom lists, and reads its presets. The private World struct
 * holds the lilv world, the instance and the URID map, and both the map and the LV2 features point
 * back into it. A caller loads, then instantiates, which connects every control and atom port, and
 * then renders, connecting the audio ports and feeding MIDI into the first MIDI atom input block
 * by block. State, presets and the X11 UI in Lv2Ui all write through the same per-port float array
 * values_.
 */
#include "lv2_plugin.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <sys/stat.h>

namespace fxhost
{

namespace
{

// Room for the events of one block in the MIDI input's sequence.
constexpr size_t kAtomCapacity = 8192;

// Owns a node made by lilv_new_*.
struct Node
{
    // Takes ownership: the node is freed when this wrapper goes out of scope.
    explicit Node(LilvNode* node) : node(node) {}
    ~Node() { lilv_node_free(node); }
    // Copying is deleted so each node is freed exactly once.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Converts implicitly, so a Node can be passed where lilv expects a const node.
    operator const LilvNode*() const { return node; }
    LilvNode* node;
};

std::string text(const LilvNode* node)
{
    // URI nodes give their URI and string nodes their text; a null node or any other kind, such as
    // a number, gives an empty string.
    return node && (lilv_node_is_string(node) || lilv_node_is_uri(node))
               ? (lilv_node_is_uri(node) ? lilv_node_as_uri(node) : lilv_node_as_string(node))
               : std::string();
}

// The number a preset's URI ends in ("…/preset/12"), or -1.
long trailingNumber(const std::string& uri)
{
    // Both '/' and '#' end a path segment; a URI that ends in one of them has no number.
    const size_t slash = uri.find_last_of("/#");
    if (slash == std::string::npos || slash + 1 >= uri.size())
        return -1;
    const std::string tail = uri.substr(slash + 1);
    // At most nine digits, so the value always fits in a long. "…/preset/12" gives 12,
    // "…/preset/a1" gives -1.
    if (tail.find_first_not_of("0123456789") != std::string::npos || tail.size() > 9)
        return -1;
    return std::strtol(tail.c_str(), nullptr, 10);
}

} // namespace

// lilv's world, the URID map, and the instance with its features.
struct Lv2Plugin::World
{
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    // ids and uris must stay declared before sequenceType and chunkType: those members call id()
    // while being initialised, in declaration order.
    std::map<std::string, LV2_URID> ids;
    // URIDs are indices into this vector, so the first mapped URI is 1: sequenceType gets 1 and
    // chunkType 2.
    std::vector<std::string> uris{""}; // by URID; 0 is no URID
    LV2_URID sequenceType = id(LV2_ATOM__Sequence);
    LV2_URID chunkType = id(LV2_ATOM__Chunk);
    // The map and unmap handles are this World, so it must not move once made; it lives behind a
    // unique_ptr for that reason.
    LV2_URID_Map map{this, mapUri};
    LV2_URID_Unmap unmap{this, unmapUri};
    int32_t maxBlock = 512;
    int32_t nominalBlock = 512;
    float sampleRate = 44100.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature unmapFeature{LV2_URID__unmap, &unmap};
    // Its data is filled in by instantiate, pointing at the options array built there.
    LV2_Feature optionsFeature{LV2_OPTIONS__options, nullptr};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    // Null-terminated, as lilv expects a feature list to be.
    const LV2_Feature* features[5] = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature,
                                      nullptr};

    ~World()
    {
        // The instance is freed before the world whose plugin description it came from.
        if (instance)
            lilv_instance_free(instance);
        if (world)
            lilv_world_free(world);
    }

    // Returns the existing URID for a known URI; otherwise appends it and hands out the next
    // index, so mapping the same URI twice yields the same number.
    LV2_URID id(const char* uri)
    {
        const auto found = ids.find(uri);
        if (found != ids.end())
            return found->second;
        const auto next = static_cast<LV2_URID>(uris.size());
        uris.emplace_back(uri);
        ids.emplace(uri, next);
        return next;
    }

    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<World*>(handle)->id(uri);
    }

    static const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto* self = static_cast<World*>(handle);
        // URID 0 and any number never handed out unmap to null.
        return urid < self->uris.size() && urid > 0 ? self->uris[urid].c_str() : nullptr;
    }
};

bool isLv2Plugin(const std::string& path)
{
    // Anything that looks like a URI counts as LV2 even before a lookup; a path counts when it
    // names a .lv2 folder.
    if (path.starts_with("http://") || path.starts_with("https://") || path.starts_with("urn:"))
        return true;
    std::string folder = path;
    // Trailing slashes are dropped so "reverb.lv2/" matches too, while "/" itself is kept.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder.ends_with(".lv2");
}

std::unique_ptr<Lv2Plugin> Lv2Plugin::load(const std::string& path, std::string& error)
{
    std::unique_ptr<Lv2Plugin> self(new Lv2Plugin);
    self->world_ = std::make_unique<World>();
    World& w = *self->world_;
    w.world = lilv_world_new();
    // Any "://" selects a lookup by URI; everything else is treated as a bundle path.
    const bool byUri = path.find("://") != std::string::npos || path.starts_with("urn:");
    if (byUri)
    {
        // Loads every bundle on LV2_PATH, which can be slow but is needed to find a plug-in by
        // URI.
        lilv_world_load_all(w.world);
        Node uri(lilv_new_uri(w.world, path.c_str()));
        w.plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w.world), uri);
        if (!w.plugin)
        {
            error = "no LV2 plug-in '" + path + "' on LV2_PATH";
            return nullptr;
        }
    }
    else
    {
        struct stat info
        {
        };
        if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        {
            error = "cannot open '" + path + "': not an LV2 bundle folder";
            return nullptr;
        }
        // The bundle URI is compared exactly against each plug-in's bundle URI, so the folder is
        // made absolute and given the trailing slash that bundle URIs carry.
        char* absolute = realpath(path.c_str(), nullptr);
        std::string folder = absolute ? absolute : path;
        std::free(absolute);
        folder += '/';
        lilv_world_load_specifications(w.world);
        lilv_world_load_plugin_classes(w.world);
        Node bundle(lilv_new_file_uri(w.world, nullptr, folder.c_str()));
        lilv_world_load_bundle(w.world, bundle);
        const LilvPlugins* all = lilv_world_get_all_plugins(w.world);
        // Only the first plug-in found in this bundle is used.
        LILV_FOREACH(plugins, i, all)
        {
            const LilvPlugin* candidate = lilv_plugins_get(all, i);
            if (lilv_node_equals(lilv_plugin_get_bundle_uri(candidate), bundle))
            {
                w.plugin = candidate;
                break;
            }
        }
        if (!w.plugin)
        {
            error = "'" + path + "' holds no LV2 plug-in";
            return nullptr;
        }
    }
    // Refuses plug-ins whose description lilv cannot verify before any of their ports are read.
    if (!lilv_plugin_verify(w.plugin))
    {
        error = "'" + path + "': the plug-in's description is incomplete";
        return nullptr;
    }

    Node inputClass(lilv_new_uri(w.world, LV2_CORE__InputPort));
    Node audioClass(lilv_new_uri(w.world, LV2_CORE__AudioPort));
    Node controlClass(lilv_new_uri(w.world, LV2_CORE__ControlPort));
    Node atomClass(lilv_new_uri(w.world, LV2_ATOM__AtomPort));
    Node midiEvent(lilv_new_uri(w.world, LV2_MIDI__MidiEvent));
    Node toggled(lilv_new_uri(w.world, LV2_CORE__toggled));
    Node optional(lilv_new_uri(w.world, LV2_CORE__connectionOptional));
    const uint32_t count = lilv_plugin_get_num_ports(w.plugin);
    // lilv fills NaN for a range bound the plug-in does not state; those are replaced below.
    std::vector<float> minimum(count), maximum(count), defaults(count);
    lilv_plugin_get_port_ranges_float(w.plugin, minimum.data(), maximum.data(), defaults.data());
    // One float for every port, so any port index can be connected to its own slot.
    self->values_.assign(count, 0.0f);
    for (uint32_t p = 0; p < count; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(w.plugin, p);
        const bool input = lilv_port_is_a(w.plugin, port, inputClass);
        if (lilv_port_is_a(w.plugin, port, audioClass))
        {
            (input ? self->audioInputs_ : self->audioOutputs_).push_back(p);
        }
        else if (lilv_port_is_a(w.plugin, port, controlClass))
        {
            // Control outputs get no Lv2Control; instantiate connects them to their values_ slot
            // as a sink.
            if (!input)
                continue;
            Lv2Control control;
            control.port = p;
            control.symbol = text(lilv_port_get_symbol(w.plugin, port));
            LilvNode* name = lilv_port_get_name(w.plugin, port);
            control.name = text(name);
            lilv_node_free(name);
            // Missing bounds fall back to 0 and 1, and a missing default to the minimum: a port
            // with none stated runs 0..1 from 0.
            control.minimum = std::isnan(minimum[p]) ? 0.0f : minimum[p];
            control.maximum = std::isnan(maximum[p]) ? 1.0f : maximum[p];
            control.defaultValue = std::isnan(defaults[p]) ? control.minimum : defaults[p];
            control.toggled = lilv_port_has_property(w.plugin, port, toggled);
            self->values_[p] = control.defaultValue;
            self->controls_.push_back(control);
        }
        else if (lilv_port_is_a(w.plugin, port, atomClass))
        {
            self->atomPorts_.push_back(p);
            self->atomInputs_.push_back(input);
            // Only the first atom input that accepts MIDI events becomes the MIDI port.
            if (input && self->midiPort_ < 0 && lilv_port_supports_event(w.plugin, port, midiEvent))
                self->midiPort_ = static_cast<int>(p);
        }
        else if (!lilv_port_has_property(w.plugin, port, optional))
        {
            error =
                "'" + path + "': port " + std::to_string(p) + " is of a kind fxhost cannot feed";
            return nullptr;
        }
    }

    Node inputPort(lilv_new_uri(w.world, LV2_CORE__InputPort));
    Node enabled(lilv_new_uri(w.world, LV2_CORE__enabled));
    // enabledControl_ holds the index into controls_ of the lv2:enabled control, not its port
    // number.
    if (const LilvPort* port = lilv_plugin_get_port_by_designation(w.plugin, inputPort, enabled))
        for (size_t i = 0; i < self->controls_.size(); ++i)
            if (self->controls_[i].port == lilv_port_get_index(w.plugin, port))
                self->enabledControl_ = static_cast<int>(i);

    Node presetClass(lilv_new_uri(w.world, LV2_PRESETS__Preset));
    Node label(lilv_new_uri(w.world, LILV_NS_RDFS "label"));
    LilvNodes* related = lilv_plugin_get_related(w.plugin, presetClass);
    LILV_FOREACH(nodes, i, related)
    {
        const LilvNode* preset = lilv_nodes_get(related, i);
        // A preset's label may live in its own file, so its resource is loaded before asking for
        // rdfs:label.
        lilv_world_load_resource(w.world, preset);
        LilvNode* name = lilv_world_get(w.world, preset, label, nullptr);
        self->presets_.push_back({text(preset), text(name)});
        lilv_node_free(name);
    }
    lilv_nodes_free(related);
    // Presets are sorted by their trailing number only when every one of them has one; a single
    // unnumbered preset makes the whole list sort by label.
    const bool numbered =
        std::all_of(self->presets_.begin(), self->presets_.end(),
                    [](const Lv2Preset& p) { return trailingNumber(p.uri) >= 0; });
    std::sort(self->presets_.begin(), self->presets_.end(),
              [numbered](const Lv2Preset& a, const Lv2Preset& b) {
                  return numbered ? trailingNumber(a.uri) < trailingNumber(b.uri)
                                  : a.label < b.label;
              });
    return self;
}

Lv2Plugin::~Lv2Plugin() = default;

std::string Lv2Plugin::uri() const
{
    return text(lilv_plugin_get_uri(world_->plugin));
}

std::string Lv2Plugin::name() const
{
    LilvNode* node = lilv_plugin_get_name(world_->plugin);
    const std::string name = text(node);
    lilv_node_free(node);
    return name;
}

std::string Lv2Plugin::author() const
{
    LilvNode* node = lilv_plugin_get_author_name(world_->plugin);
    const std::string name = text(node);
    lilv_node_free(node);
    return name;
}

std::string Lv2Plugin::bundlePath() const
{
    char* path =
        lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_bundle_uri(world_->plugin)), nullptr);
    const std::string folder = path ? path : "";
    lilv_free(path);
    return folder;
}

std::vector<std::string> Lv2Plugin::requiredFeatures() const
{
    std::vector<std::string> features;
    LilvNodes* nodes = lilv_plugin_get_required_features(world_->plugin);
    LILV_FOREACH(nodes, i, nodes)
    features.push_back(text(lilv_nodes_get(nodes, i)));
    lilv_nodes_free(nodes);
    return features;
}

bool Lv2Plugin::instantiate(double sampleRate, uint32_t maxBlock, std::string& error,
                            Lv2Offer offer, uint32_t nominalBlock)
{
    World& w = *world_;
    release();
    w.sampleRate = static_cast<float>(sampleRate);
    w.maxBlock = static_cast<int32_t>(maxBlock);
    // A nominal block of 0 means the largest block is used as the nominal one.
    w.nominalBlock = static_cast<int32_t>(nominalBlock > 0 ? nominalBlock : maxBlock);
    const LV2_URID intType = w.id(LV2_ATOM__Int);
    const LV2_URID floatType = w.id(LV2_ATOM__Float);
    // minBlockLength is 1: blocks are cut at MIDI events and at the end.
    static const int32_t kOne = 1;
    // These options point at World members and static values, so they stay valid for as long as
    // the instance lives.
    w.options = {
        {LV2_OPTIONS_INSTANCE, 0, w.id(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType,
         &w.maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, w.id(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType,
         &kOne},
        {LV2_OPTIONS_INSTANCE, 0, w.id(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType,
         &w.nominalBlock},
        {LV2_OPTIONS_INSTANCE, 0, w.id("http://lv2plug.in/ns/ext/parameters#sampleRate"),
         sizeof(float), floatType, &w.sampleRate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    // A test mode: the valid options are replaced with badly typed ones to see how the plug-in
    // copes.
    if (offer == Lv2Offer::bogusOptions)
    {
        // The largest block as a float, the nominal one negative, the
        // smallest with a size that fits no type, and a key nobody knows.
        static const float kFloatBlock = 512.0f;
        static const int32_t kNegative = -1;
        static const int64_t kWide = 1;
        w.options = {
            {LV2_OPTIONS_INSTANCE, 0, w.id(LV2_BUF_SIZE__maxBlockLength), sizeof(float), floatType,
             &kFloatBlock},
            {LV2_OPTIONS_INSTANCE, 0, w.id(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t),
             intType, &kNegative},
            {LV2_OPTIONS_INSTANCE, 0, w.id(LV2_BUF_SIZE__minBlockLength), sizeof(int64_t), intType,
             &kWide},
            {LV2_OPTIONS_INSTANCE, 0, w.id("urn:fxhost:no-such-option"), sizeof(int32_t), 0,
             &kNegative},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        };
    }
    w.optionsFeature.data = w.options.data();
    const LV2_Feature* none[] = {nullptr};
    const LV2_Feature* withoutMap[] = {&w.optionsFeature, &w.boundedFeature, nullptr};
    // nothing gives an empty list; noUridMap gives only options and bounded block length; every
    // other offer gives the full list.
    const LV2_Feature* const* features = offer == Lv2Offer::nothing     ? none
                                         : offer == Lv2Offer::noUridMap ? withoutMap
                                                                        : w.features;
    w.instance = lilv_plugin_instantiate(w.plugin, sampleRate, features);
    if (!w.instance)
    {
        // Plug-ins usually print their own reason, hence the pointer to the message above.
        error = "'" + uri() + "' refused to start (see its message above)";
        return false;
    }
    // Controls read their value from values_, so setControl, presets and the UI take effect on the
    // next run.
    for (const Lv2Control& control : controls_)
        lilv_instance_connect_port(w.instance, control.port, &values_[control.port]);
    // Audio ports are skipped here; render connects them to its own buffers.
    for (uint32_t p = 0; p < values_.size(); ++p)
    {
        const bool known =
            std::find(audioInputs_.begin(), audioInputs_.end(), p) != audioInputs_.end() ||
            std::find(audioOutputs_.begin(), audioOutputs_.end(), p) != audioOutputs_.end() ||
            std::find(atomPorts_.begin(), atomPorts_.end(), p) != atomPorts_.end() || controlAt(p);
        // Control outputs and ports fxhost does not use write into a sink.
        if (!known)
            lilv_instance_connect_port(w.instance, p, &values_[p]);
    }
    // uint64_t elements keep each atom buffer 8-byte aligned, as atoms require; 8192 / 8 gives
    // 1024 elements per port.
    atomBuffers_.assign(atomPorts_.size(), std::vector<uint64_t>(kAtomCapacity / 8));
    for (size_t a = 0; a < atomPorts_.size(); ++a)
        lilv_instance_connect_port(w.instance, atomPorts_[a], atomBuffers_[a].data());
    return true;
}

bool Lv2Plugin::instantiated() const
{
    return world_->instance != nullptr;
}

void Lv2Plugin::release()
{
    // Safe to call with no instance: instantiate calls it first so a second instantiation replaces
    // the first.
    if (world_->instance)
        lilv_instance_free(world_->instance);
    world_->instance = nullptr;
}

bool Lv2Plugin::portIsOptional(uint32_t port) const
{
    World& w = *world_;
    // Builds the property node on every call; it is freed when the call returns.
    Node optional(lilv_new_uri(w.world, LV2_CORE__connectionOptional));
    const LilvPort* p = lilv_plugin_get_port_by_index(w.plugin, port);
    return p && lilv_port_has_property(w.plugin, p, optional);
}

bool Lv2Plugin::inPlaceBroken() const
{
    World& w = *world_;
    Node broken(lilv_new_uri(w.world, LV2_CORE__inPlaceBroken));
    return lilv_plugin_has_feature(w.plugin, broken);
}

bool Lv2Plugin::hasStateInterface() const
{
    World& w = *world_;
    Node state(lilv_new_uri(w.world, LV2_STATE__interface));
    return lilv_plugin_has_extension_data(w.plugin, state);
}

void Lv2Plugin::connectPort(uint32_t port, void* data)
{
    lilv_instance_connect_port(world_->instance, port, data);
}

// Runs on the audio thread: the types were mapped when the plug-in loaded.
void Lv2Plugin::resetAtomPorts()
{
    // Reads the stored URIDs rather than calling id(), which could grow the map while audio is
    // running.
    const LV2_URID sequenceType = world_->sequenceType;
    const LV2_URID chunkType = world_->chunkType;
    for (size_t a = 0; a < atomPorts_.size(); ++a)
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atomBuffers_[a].data());
        if (!atomInputs_[a])
        {
            sequence->atom.type = chunkType;
            sequence->atom.size = kAtomCapacity - sizeof(LV2_Atom);
            continue;
        }
        // Input ports get an empty sequence: only the body header, with frame timestamps (unit 0).
        sequence->atom.type = sequenceType;
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence->body.unit = 0;
        sequence->body.pad = 0;
    }
}

void* Lv2Plugin::midiBuffer(size_t& capacity)
{
    // Finds the atom buffer that belongs to the MIDI input port; with no such port the capacity is
    // 0 and the result null.
    for (size_t a = 0; a < atomPorts_.size(); ++a)
        if (static_cast<int>(atomPorts_[a]) == midiPort_)
        {
            capacity = kAtomCapacity;
            return atomBuffers_[a].data();
        }
    capacity = 0;
    return nullptr;
}

uint32_t Lv2Plugin::mapUri(const char* uri)
{
    return world_->id(uri);
}

void Lv2Plugin::activate()
{
    lilv_instance_activate(world_->instance);
}

void Lv2Plugin::deactivate()
{
    lilv_instance_deactivate(world_->instance);
}

void Lv2Plugin::run(uint32_t frames)
{
    lilv_instance_run(world_->instance, frames);
}

namespace
{

// lilv calls this while saving state to fetch each port's value: controls are found by symbol and
// returned as one Atom float, and any other port gives null with size and type 0.
const void* portValue(const char* symbol, void* data, uint32_t* size, uint32_t* type)
{
    auto* self = static_cast<Lv2Plugin*>(data);
    for (size_t i = 0; i < self->controls().size(); ++i)
        if (self->controls()[i].symbol == symbol)
        {
            *size = sizeof(float);
            *type = self->mapUri(LV2_ATOM__Float);
            return self->controlValue(i);
        }
    *size = 0;
    *type = 0;
    return nullptr;
}

} // namespace

bool Lv2Plugin::saveState(std::string& text, std::string& error)
{
    World& w = *world_;
    // Port values come from portValue; the features list lets the plug-in's state interface, if
    // any, map URIs while saving.
    LilvState* state =
        lilv_state_new_from_instance(w.plugin, w.instance, &w.map, nullptr, nullptr, nullptr,
                                     nullptr, portValue, this, 0, w.features);
    if (!state)
    {
        error = "lilv could not take the instance's state";
        return false;
    }
    char* turtle =
        lilv_state_to_string(w.world, &w.map, &w.unmap, state, "urn:fxhost:state", nullptr);
    lilv_state_free(state);
    if (!turtle)
    {
        error = "lilv could not write the state as text";
        return false;
    }
    text = turtle;
    lilv_free(turtle);
    return true;
}

bool Lv2Plugin::restoreState(const std::string& text, std::string& error)
{
    World& w = *world_;
    LilvState* state = lilv_state_new_from_string(w.world, &w.map, text.c_str());
    if (!state)
    {
        error = "lilv could not read the saved state";
        return false;
    }
    // Control values are written back through setPortValue into values_.
    lilv_state_restore(state, w.instance, setPortValue, this, 0, w.features);
    lilv_state_free(state);
    return true;
}

void Lv2Plugin::setPortValue(const char* symbol, void* data, const void* value, uint32_t size,
                             uint32_t type)
{
    auto* self = static_cast<Lv2Plugin*>(data);
    // Only single Atom floats are taken; any other value for a port is ignored.
    if (size != sizeof(float) || type != self->world_->id(LV2_ATOM__Float))
        return;
    for (const Lv2Control& control : self->controls_)
        if (control.symbol == symbol)
            self->values_[control.port] = *static_cast<const float*>(value);
}

const Lv2Control* Lv2Plugin::controlAt(uint32_t port) const
{
    for (const Lv2Control& control : controls_)
        if (control.port == port)
            return &control;
    return nullptr;
}

bool Lv2Plugin::applyPreset(size_t number, std::string& error)
{
    // number is the position in the sorted presets_ list, not the number in the preset's URI.
    if (number >= presets_.size())
    {
        error = "--program " + std::to_string(number) + " is out of range (the plug-in has " +
                std::to_string(presets_.size()) + " presets)";
        return false;
    }
    World& w = *world_;
    Node preset(lilv_new_uri(w.world, presets_[number].uri.c_str()));
    LilvState* state = lilv_state_new_from_world(w.world, &w.map, preset);
    if (!state)
    {
        error = "the preset '" + presets_[number].label + "' cannot be read";
        return false;
    }
    lilv_state_restore(state, w.instance, setPortValue, this, 0, w.features);
    lilv_state_free(state);
    return true;
}

bool Lv2Plugin::setControl(size_t index, float value, std::string& error)
{
    if (index >= controls_.size())
    {
        error = "--set index " + std::to_string(index) + " is out of range (the plug-in has " +
                std::to_string(controls_.size()) + " controls)";
        return false;
    }
    const Lv2Control& control = controls_[index];
    // Written as a negated range check so NaN is rejected too; for a 0..1 control, 1.5 fails with
    // "runs from 0 to 1".
    if (!(value >= control.minimum && value <= control.maximum))
    {
        char range[96];
        std::snprintf(range, sizeof range, " runs from %g to %g", control.minimum, control.maximum);
        error = "--set " + std::to_string(index) + ": " + control.name + range;
        return false;
    }
    // Only the stored value changes; the plug-in reads it at its next run.
    values_[control.port] = value;
    return true;
}

Lv2Plugin::Result Lv2Plugin::render(const Audio& input, size_t frames, size_t block,
                                    const std::vector<Lv2MidiEvent>& events, const Sink& sink)
{
    World& w = *world_;
    // One block-sized buffer per audio channel, reused for every block.
    std::vector<std::vector<float>> inputs(numInputs(), std::vector<float>(block));
    std::vector<std::vector<float>> outputs(numOutputs(), std::vector<float>(block));
    std::vector<float*> inputPointers, outputPointers;
    for (size_t c = 0; c < numInputs(); ++c)
    {
        inputPointers.push_back(inputs[c].data());
        lilv_instance_connect_port(w.instance, audioInputs_[c], inputs[c].data());
    }
    for (size_t c = 0; c < numOutputs(); ++c)
    {
        outputPointers.push_back(outputs[c].data());
        lilv_instance_connect_port(w.instance, audioOutputs_[c], outputs[c].data());
    }
    // The pointer arrays are null-terminated after the channel pointers.
    inputPointers.push_back(nullptr);
    outputPointers.push_back(nullptr);
    const LV2_URID midiType = w.id(LV2_MIDI__MidiEvent);
    size_t capacity = 0;
    auto* const sequence = static_cast<LV2_Atom_Sequence*>(midiBuffer(capacity));

    Result result;
    // Rendering never runs past the end of the input audio.
    frames = std::min(frames, input.frames());
    size_t next = 0; // the first event not yet sent
    // Activation and deactivation bracket the whole render, including an early stop by the sink.
    lilv_instance_activate(w.instance);
    for (size_t start = 0; start < frames; start += block)
    {
        const size_t n = std::min(block, frames - start);
        copyInputBlock(input, start, n, inputPointers.data(), numInputs());
        for (auto& b : outputs)
            std::fill(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
        // Atom inputs get empty sequences and atom outputs room, as in
        // every run; the MIDI input then gets this block's events.
        resetAtomPorts();
        // Events must be sorted by frame. Each block takes every event before its end; one that
        // does not fit stops the loop with next unchanged, so it is sent in the following block at
        // offset 0 onward.
        for (; sequence && next < events.size() && events[next].frame < start + n; ++next)
        {
            struct
            {
                LV2_Atom_Event header;
                uint8_t bytes[8];
            } event{};
            // Event times are relative to the block start.
            event.header.time.frames = static_cast<int64_t>(events[next].frame - start);
            event.header.body.type = midiType;
            event.header.body.size = events[next].size;
            std::memcpy(event.bytes, events[next].bytes, events[next].size);
            // Each event takes its 16-byte header plus its body padded to 8 bytes: a 3-byte note
            // takes 24 bytes.
            const uint32_t total = sizeof(LV2_Atom_Event) + lv2_atom_pad_size(events[next].size);
            // For the empty sequence (size 8) and a 24-byte event this checks 8 + 8 + 24 = 40
            // against 8192.
            if (sizeof(LV2_Atom) + sequence->atom.size + total > capacity)
                break;
            // LV2_ATOM_CONTENTS points past the sequence body header, so subtracting the body size
            // from atom.size gives the end of the events already written.
            std::memcpy(reinterpret_cast<uint8_t*>(LV2_ATOM_CONTENTS(LV2_Atom_Sequence, sequence)) +
                            sequence->atom.size - sizeof(LV2_Atom_Sequence_Body),
                        &event, total);
            sequence->atom.size += total;
        }
        // Only the plug-in's run is timed, not the copying or the sink.
        const auto before = std::chrono::steady_clock::now();
        lilv_instance_run(w.instance, static_cast<uint32_t>(n));
        const auto after = std::chrono::steady_clock::now();
        result.pluginNanoseconds +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(after - before).count();
        result.frames += n;
        // The sink gets the output pointers, this block's frame count and the running total;
        // returning false stops the render with completed left false.
        if (sink && !sink(outputPointers.data(), n, result.frames))
        {
            lilv_instance_deactivate(w.instance);
            return result;
        }
    }
    lilv_instance_deactivate(w.instance);
    result.completed = true;
    return result;
}

void Lv2Plugin::uiWrite(uint32_t port, float value)
{
    // Only writes to known control inputs are taken; writes to any other port are dropped.
    const Lv2Control* control = controlAt(port);
    if (!control)
        return;
    values_[port] = value;
    // With reportWrites set each write is printed as a "port SYMBOL VALUE" line and flushed at
    // once, so a reader of stdout sees it right away.
    if (reportWrites)
    {
        std::printf("port %s %.6g\n", control->symbol.c_str(), static_cast<double>(value));
        std::fflush(stdout);
    }
}

void Lv2Plugin::uiTouch(uint32_t port, bool grabbed)
{
    const Lv2Control* control = controlAt(port);
    if (!control || !reportWrites)
        return;
    std::printf("touch %s %s\n", control->symbol.c_str(), grabbed ? "on" : "off");
    std::fflush(stdout);
}

// ---- the UI --------------------------------------------------------------------

struct Lv2Ui::Loaded
{
    Lv2Plugin* plugin = nullptr;
    Lv2Ui* owner = nullptr;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    // Both UI features carry this Loaded as their handle; it stays at one address because Lv2Ui
    // holds it through a unique_ptr.
    LV2UI_Resize resize{this, resizeUi};
    LV2UI_Touch touch{this, touchPort};

    ~Loaded()
    {
        // The UI is cleaned up before its library is closed, since its cleanup code lives in that
        // library.
        if (handle)
            descriptor->cleanup(handle);
        if (library)
            dlclose(library);
    }

    static int resizeUi(LV2UI_Feature_Handle data, int width, int height)
    {
        auto* self = static_cast<Loaded*>(data);
        // The size the UI asks for is only recorded on the owning Lv2Ui; 0 tells the UI the
        // request was accepted.
        self->owner->width_ = width;
        self->owner->height_ = height;
        return 0;
    }

    static void touchPort(LV2UI_Feature_Handle data, uint32_t port, bool grabbed)
    {
        static_cast<Loaded*>(data)->plugin->uiTouch(port, grabbed);
    }

    static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format,
                      const void* buffer)
    {
        // Format 0 is the plain float protocol; any other format, size or a null buffer is
        // ignored.
        if (format != 0 || size != sizeof(float) || !buffer)
            return;
        static_cast<Loaded*>(controller)->plugin->uiWrite(port, *static_cast<const float*>(buffer));
    }
};

std::unique_ptr<Lv2Ui> Lv2Ui::open(Lv2Plugin& plugin, void* parent, std::string& error)
{
    Lv2Plugin::World& w = *plugin.world_;
    Node x11Class(lilv_new_uri(w.world, LV2_UI__X11UI));
    LilvUIs* uis = lilv_plugin_get_uis(w.plugin);
    const LilvUI* chosen = nullptr;
    // The first X11 UI listed is used; UIs of other toolkits are skipped.
    LILV_FOREACH(uis, i, uis)
    {
        const LilvUI* ui = lilv_uis_get(uis, i);
        if (lilv_ui_is_a(ui, x11Class))
        {
            chosen = ui;
            break;
        }
    }
    if (!chosen)
    {
        lilv_uis_free(uis);
        error = "no UI";
        return nullptr;
    }
    const std::string uiUri = text(lilv_ui_get_uri(chosen));
    char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(chosen)), nullptr);
    char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(chosen)), nullptr);
    // Paths are copied before the lilv strings and UI list are freed.
    const std::string binaryPath = binary ? binary : "";
    const std::string bundlePath = bundle ? bundle : "";
    lilv_free(binary);
    lilv_free(bundle);
    lilv_uis_free(uis);

    std::unique_ptr<Lv2Ui> self(new Lv2Ui);
    self->loaded_ = std::make_unique<Loaded>();
    Loaded& l = *self->loaded_;
    l.plugin = &plugin;
    l.owner = self.get();
    // RTLD_NOW resolves every symbol at load, so a UI with missing symbols fails here instead of
    // later.
    l.library = dlopen(binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!l.library)
    {
        error = "cannot load the UI '" + binaryPath + "': " + dlerror();
        return nullptr;
    }
    using Entry = const LV2UI_Descriptor* (*)(uint32_t);
    auto entry = reinterpret_cast<Entry>(dlsym(l.library, "lv2ui_descriptor"));
    // Descriptors are asked for by index until one is null or its URI matches the chosen UI.
    for (uint32_t i = 0; entry; ++i)
    {
        const LV2UI_Descriptor* d = entry(i);
        if (!d)
            break;
        if (uiUri == d->URI)
        {
            l.descriptor = d;
            break;
        }
    }
    if (!l.descriptor)
    {
        error = "'" + binaryPath + "' does not hold the UI " + uiUri;
        return nullptr;
    }
    // These features live on the stack and are valid only during instantiate.
    const LV2_Feature parentFeature{LV2_UI__parent, parent};
    const LV2_Feature resizeFeature{LV2_UI__resize, &l.resize};
    const LV2_Feature touchFeature{LV2_UI__touch, &l.touch};
    const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
    const LV2_Feature* features[] = {&parentFeature, &resizeFeature,  &touchFeature, &idleFeature,
                                     &w.mapFeature,  &w.unmapFeature, nullptr};
    LV2UI_Widget widget = nullptr;
    // The UI's controller is this Loaded, so write() can reach the plug-in.
    l.handle = l.descriptor->instantiate(l.descriptor, plugin.uri().c_str(), bundlePath.c_str(),
                                         Loaded::write, &l, &widget, features);
    if (!l.handle)
    {
        error = "the UI " + uiUri + " did not open";
        return nullptr;
    }
    // The idle interface is optional; without it idle() does nothing.
    if (l.descriptor->extension_data)
        l.idle = static_cast<const LV2UI_Idle_Interface*>(
            l.descriptor->extension_data(LV2_UI__idleInterface));
    // The UI is sent every control's current value once so it starts out showing the plug-in's
    // state.
    for (const Lv2Control& control : plugin.controls())
        if (l.descriptor->port_event)
            l.descriptor->port_event(l.handle, control.port, sizeof(float), 0,
                                     &plugin.values_[control.port]);
    return self;
}

Lv2Ui::~Lv2Ui() = default;

void Lv2Ui::idle()
{
    if (loaded_->idle)
        loaded_->idle->idle(loaded_->handle);
}

void Lv2Ui::portEvent(uint32_t port, float value)
{
    if (loaded_->descriptor->port_event)
        loaded_->descriptor->port_event(loaded_->handle, port, sizeof value, 0, &value);
}

} // namespace fxhost
