// fxhost info PATH: what a host learns about a plug-in when it loads it.
#include "au_plugin.h"
#include "commands.h"
#include "lv2_plugin.h"
#include "vst_plugin.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace fxhost
{

namespace
{

// Plug-in texts are shown on one line: control characters become '?'.
std::string printable(std::string text)
{
    // Bytes of 0x80 and above are kept, so UTF-8 text passes through unchanged.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

std::string uniqueIdText(VstInt32 id)
{
    std::string text = "'";
    // Walks the four bytes from the highest, as a four-character code reads.
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const auto c = static_cast<unsigned char>((static_cast<uint32_t>(id) >> shift) & 0xff);
        // Printable ASCII other than the quote is shown as is; 0x00000001 prints as
        // '\x00\x00\x00\x01' (0x00000001).
        if (c >= 0x20 && c < 0x7f && c != '\'')
        {
            text += static_cast<char>(c);
        }
        else
        {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
            text += escaped;
        }
    }
    char hex[16];
    std::snprintf(hex, sizeof(hex), "' (0x%08x)", static_cast<uint32_t>(id));
    return text + hex;
}

std::string flagsText(VstInt32 flags)
{
    static const struct
    {
        VstInt32 bit;
        const char* name;
    } kNames[] = {
        {effFlagsHasEditor, "editor"},
        {effFlagsHasClip, "clip"},
        {effFlagsHasVu, "vu"},
        {effFlagsCanMono, "mono"},
        {effFlagsCanReplacing, "replacing"},
        {effFlagsProgramChunks, "chunks"},
        {effFlagsIsSynth, "synth"},
        {effFlagsNoSoundInStop, "no-tail"},
        {effFlagsExtIsAsync, "async"},
        {effFlagsExtHasBuffer, "external-buffer"},
        {effFlagsCanDoubleReplacing, "double-replacing"},
    };
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%04x", static_cast<uint32_t>(flags));
    std::string names;
    for (const auto& n : kNames)
    {
        // Names appear in the table's order, comma-separated; bits with no entry show only in the
        // hex.
        if (!(flags & n.bit))
            continue;
        names += names.empty() ? "" : ", ";
        names += n.name;
    }
    // A value with none of the named bits prints just its hex, such as "0x0000".
    return names.empty() ? std::string(hex) : std::string(hex) + " (" + names + ")";
}

std::string categoryText(VstIntPtr category)
{
    // Only three categories get a name; any other value prints as a bare number.
    const char* name = category == kPlugCategEffect    ? " (effect)"
                       : category == kPlugCategSynth   ? " (synth)"
                       : category == kPlugCategUnknown ? " (unknown)"
                                                       : "";
    return std::to_string(category) + name;
}

void line(const char* label, const std::string& value)
{
    // The label is padded to 16 columns so values line up.
    std::printf("%-16s%s\n", label, value.c_str());
}

void printPrograms(VstPlugin& plugin)
{
    const VstInt32 count = plugin.numPrograms();
    line("programs:", std::to_string(count));
    // At most 128 programs are listed; the rest are counted on one line.
    constexpr VstInt32 kMaxListed = 128;
    for (VstInt32 i = 0; i < std::min(count, kMaxListed); ++i)
    {
        char name[512] = {};
        // A plug-in answers 1 when it knows the indexed name; the first refusal ends the listing.
        if (plugin.dispatch(effGetProgramNameIndexed, i, -1, name) != 1)
        {
            // Without indexed names only the current program's is known.
            if (i == 0)
                std::printf("  current: \"%s\"\n",
                            printable(plugin.text(effGetProgramName)).c_str());
            return;
        }
        // Terminates the text even if the plug-in filled all 512 bytes.
        name[sizeof(name) - 1] = 0;
        std::printf("  %-4d \"%s\"\n", i, printable(name).c_str());
    }
    if (count > kMaxListed)
        std::printf("  ... %d more\n", count - kMaxListed);
}

void printParameters(VstPlugin& plugin)
{
    struct Row
    {
        std::string index, name, label, display;
    };
    // The first row is the header, so one row means no parameters.
    std::vector<Row> rows{{"index", "name", "label", "display"}};
    for (VstInt32 i = 0; i < plugin.numParams(); ++i)
        rows.push_back({std::to_string(i), printable(plugin.text(effGetParamName, i)),
                        printable(plugin.text(effGetParamLabel, i)),
                        printable(plugin.text(effGetParamDisplay, i))});

    line("parameters:", std::to_string(plugin.numParams()));
    if (rows.size() == 1)
        return;
    // The display column is last and needs no padding, so only three widths are kept.
    size_t widths[3] = {0, 0, 0};
    for (const Row& r : rows)
    {
        widths[0] = std::max(widths[0], r.index.size());
        widths[1] = std::max(widths[1], r.name.size());
        widths[2] = std::max(widths[2], r.label.size());
    }
    for (const Row& r : rows)
        std::printf("  %-*s  %-*s  %-*s  %s\n", static_cast<int>(widths[0]), r.index.c_str(),
                    static_cast<int>(widths[1]), r.name.c_str(), static_cast<int>(widths[2]),
                    r.label.c_str(), r.display.c_str());
}

// ---- Audio Unit bundles ----

std::string channelSideText(SInt16 side)
{
    // -1 and -2 both mean any count; a value below -2 is a maximum, so -8 gives "up to 8".
    if (side == -1 || side == -2)
        return "any";
    if (side < -2)
        return "up to " + std::to_string(-side);
    return std::to_string(side);
}

std::string channelsText(const std::vector<AUChannelInfo>& configurations)
{
    // With no configurations listed an effect takes equal channel counts in and out.
    if (configurations.empty())
        return "not stated (equal counts in and out)";
    std::string text;
    for (const AUChannelInfo& c : configurations)
    {
        text += text.empty() ? "" : "; ";
        // The -1/-1 pair means any count as long as in and out match.
        if (c.inChannels == -1 && c.outChannels == -1)
            text += "any equal count in and out";
        else
            text +=
                channelSideText(c.inChannels) + " in, " + channelSideText(c.outChannels) + " out";
    }
    return text;
}

std::string unitText(const AudioUnitParameterInfo& info)
{
    // Three units get a name; others print their number, and a unit name the parameter supplies is
    // appended.
    std::string text = info.unit == kAudioUnitParameterUnit_Generic   ? "generic"
                       : info.unit == kAudioUnitParameterUnit_Indexed ? "indexed"
                       : info.unit == kAudioUnitParameterUnit_MIDIController
                           ? "MIDI controller"
                           : "unit " + std::to_string(info.unit);
    if (info.unitName != nullptr)
        text += " (" + cfText(info.unitName) + ")";
    return text;
}

std::string valueText(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

std::string versionText(SInt32 version)
{
    const auto v = static_cast<uint32_t>(version);
    char text[48];
    // Major in the top 16 bits, then minor and bug-fix bytes: 0x00010203 prints "1.2.3
    // (0x00010203)".
    std::snprintf(text, sizeof text, "%u.%u.%u (0x%08x)", v >> 16, (v >> 8) & 0xff, v & 0xff, v);
    return text;
}

void printComponentParameters(AuPlugin& plugin)
{
    const std::vector<AuParameter> parameters = plugin.parameters();
    line("parameters:", std::to_string(parameters.size()));
    if (parameters.empty())
        return;
    // Row 0 is the header, so row r describes parameters[r - 1].
    std::vector<std::vector<std::string>> rows{
        {"id", "name", "unit", "range", "default", "value", "display"}};
    for (const AuParameter& p : parameters)
        rows.push_back({std::to_string(p.id), printable(p.name), unitText(p.info),
                        valueText(p.info.minValue) + " to " + valueText(p.info.maxValue),
                        valueText(p.info.defaultValue), valueText(plugin.parameterValue(p.id)),
                        printable(plugin.displayText(p.id))});
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    for (size_t r = 0; r < rows.size(); ++r)
    {
        std::string text = " ";
        for (size_t i = 0; i < rows[r].size(); ++i)
        {
            text += " " + rows[r][i];
            if (i + 1 < rows[r].size())
                text += std::string(widths[i] - rows[r][i].size() + 1, ' ');
        }
        std::printf("%s\n", text.c_str());
        // Indexed parameters with named values get an extra line listing them after their row.
        if (r == 0 || parameters[r - 1].valueStrings.empty())
            continue;
        std::string values;
        for (size_t v = 0; v < parameters[r - 1].valueStrings.size(); ++v)
            values += (v ? ", " : "") + std::to_string(v) + " \"" +
                      printable(parameters[r - 1].valueStrings[v]) + "\"";
        std::printf("      values: %s\n", values.c_str());
    }
}

int componentInfo(const std::string& path)
{
    std::string error;
    auto plugin = AuPlugin::load(path, error);
    if (!plugin)
        return failure(error);
    // Channels, presets and displays as a host sees them once the effect is
    // initialised: at 44.1 kHz in stereo where the effect allows it.
    const std::vector<AUChannelInfo> configurations = plugin->channelConfigurations();
    if (!plugin->configure(44100.0, 512, 2, error) || !plugin->initialize(error))
        return failure(error);

    const ComponentDescription& d = plugin->description();
    line("bundle:", plugin->bundlePath());
    line("name:", printable(plugin->name()));
    line("component:", "type " + fourCharText(d.componentType) + ", subtype " +
                           fourCharText(d.componentSubType) + ", manufacturer " +
                           fourCharText(d.componentManufacturer));
    line("version:", versionText(plugin->version()));
    line("channels:", channelsText(configurations));
    line("latency:", secondsText(plugin->latency()));
    line("tail:", secondsText(plugin->tailTime()));

    const std::vector<AuPreset> presets = plugin->factoryPresets();
    line("presets:", std::to_string(presets.size()));
    for (const AuPreset& p : presets)
        std::printf("  %-4d \"%s\"\n", static_cast<int>(p.number), printable(p.name).c_str());
    printComponentParameters(*plugin);
    return kExitOk;
}

int lv2Info(const std::string& path)
{
    std::string error;
    // The LV2 plug-in is only loaded, never instantiated: everything shown comes from its
    // description.
    auto plugin = Lv2Plugin::load(path, error);
    if (!plugin)
        return failure(error);
    line("bundle:", plugin->bundlePath());
    line("uri:", plugin->uri());
    line("name:", printable(plugin->name()));
    line("author:", printable(plugin->author()));
    line("inputs:", std::to_string(plugin->numInputs()));
    line("outputs:", std::to_string(plugin->numOutputs()));
    line("midi input:", plugin->takesMidi() ? "yes" : "no");
    std::string features;
    for (const std::string& feature : plugin->requiredFeatures())
        features += (features.empty() ? "" : " ") + feature;
    line("requires:", features.empty() ? "nothing" : features);
    line("presets:", std::to_string(plugin->presets().size()));
    // Presets print in the sorted order that --program numbers refer to.
    for (size_t i = 0; i < plugin->presets().size(); ++i)
        std::printf("  %-4zu \"%s\"\n", i, printable(plugin->presets()[i].label).c_str());
    line("controls:", std::to_string(plugin->controls().size()));
    for (size_t i = 0; i < plugin->controls().size(); ++i)
    {
        const Lv2Control& c = plugin->controls()[i];
        std::printf("  %-4zu %-16s \"%s\"  %s..%s, default %s%s\n", i, c.symbol.c_str(),
                    printable(c.name).c_str(), valueText(c.minimum).c_str(),
                    valueText(c.maximum).c_str(), valueText(c.defaultValue).c_str(),
                    c.toggled ? ", toggle" : "");
    }
    return kExitOk;
}

} // namespace

int runInfo(std::span<char* const> args)
{
    // Exactly one argument is allowed, and it must not look like an option.
    if (args.size() != 1 || std::string_view(args[0]).starts_with("-"))
        return usageError(
            "info takes one argument: the plug-in (a .so, a .vst, .component or .lv2 bundle, or an "
            "LV2 URI)");

    // Audio Unit bundles are checked first, then LV2; anything else is loaded as VST 2.
    if (isComponentBundle(args[0]))
        return componentInfo(args[0]);
    if (isLv2Plugin(args[0]))
        return lv2Info(args[0]);
    std::string error;
    auto plugin = VstPlugin::load(args[0], error);
    if (!plugin)
        return failure(error);

    std::string name, vendor, product;
    plugin->textIfAnswered(effGetEffectName, name);
    plugin->textIfAnswered(effGetVendorString, vendor);
    plugin->textIfAnswered(effGetProductString, product);
    const AEffect* e = plugin->effect();

    line("file:", plugin->libraryPath());
    line("name:", printable(name));
    line("vendor:", printable(vendor));
    line("product:", printable(product));
    // The vendor version is whatever number the plug-in returns, printed in decimal.
    line("vendor version:", std::to_string(plugin->dispatch(effGetVendorVersion)));
    line("category:", categoryText(plugin->dispatch(effGetPlugCategory)));
    line("unique id:", uniqueIdText(e->uniqueID));
    line("version:", std::to_string(e->version));
    line("inputs:", std::to_string(e->numInputs));
    line("outputs:", std::to_string(e->numOutputs));
    line("flags:", flagsText(e->flags));
    // The effect's reported initial delay, in samples.
    line("latency:", std::to_string(e->initialDelay) + " samples");
    printPrograms(*plugin);
    printParameters(*plugin);
    return kExitOk;
}

} // namespace fxhost
