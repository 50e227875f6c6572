// Writes an LV2 bundle's Turtle files from what the built effect answers:
//     lv2_turtle_<name> OUTDIR URI NAME BINARY CLASS
// manifest.ttl (the plug-in, its UI and its presets), NAME.ttl (ports, with
// names, ranges and defaults from the effect) and presets.ttl (one preset per
// program, with every parameter's value in it). Nothing here is written by
// hand, so the bundle cannot drift from the code.
#include "hostedeffect.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fxlv2
{

namespace
{

// One control port of NAME.ttl, one per effect parameter, in parameter order. The symbol is unique
// across all ports of the plug-in, audio and MIDI included.
struct Parameter
{
    std::string symbol;
    std::string name;
    float value = 0.0f; // right after construction
    // Set by isToggle. When true, the default and every preset value are snapped to 0 or 1 at 0.5,
    // and the port is marked lv2:toggled.
    bool toggle = false;
};

// One preset per effect program. values[i] is parameter i's value once that program is loaded, so
// it has as many entries as there are parameters.
struct Program
{
    std::string name;
    std::vector<float> values;
};

// Shortest text that reads back as the same float.
std::string number(float value)
{
    char text[32];
    // Nine significant digits are enough for any float to read back unchanged. For example, 0.1f
    // prints as "0.100000001".
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    std::string s = text;
    // Turtle reads a bare "1" as an integer literal, so a decimal point is appended to make it
    // "1.0". Forms with an exponent, like "1e-05", already read as doubles.
    if (s.find_first_of(".eE") == std::string::npos)
        s += ".0";
    return s;
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        // Quotes and backslashes are escaped for a Turtle string. Control characters below 0x20,
        // such as tabs and newlines, are dropped rather than escaped. Bytes from 0x80 up pass
        // through unchanged.
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20)
            out += c;
    }
    return out + "\"";
}

// A port symbol from a parameter's name: lower case letters, digits and
// underscores, not starting with a digit, unique among the ports.
std::string symbolFor(const std::string& name, std::set<std::string>& taken)
{
    // Each run of other characters becomes one underscore, and leading ones are skipped while the
    // symbol is empty. "Fuzz Amt." becomes "fuzz_amt", and "2nd Gain" becomes "p_2nd_gain". A
    // second "Gain" becomes "gain_2", then "gain_3".
    std::string symbol;
    for (const char c : name)
    {
        if (std::isalnum(static_cast<unsigned char>(c)))
            symbol += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!symbol.empty() && symbol.back() != '_')
            symbol += '_';
    }
    while (!symbol.empty() && symbol.back() == '_')
        symbol.pop_back();
    if (symbol.empty() || std::isdigit(static_cast<unsigned char>(symbol[0])))
        symbol = "p_" + symbol;
    std::string unique = symbol;
    for (int n = 2; taken.count(unique); ++n)
        unique = symbol + "_" + std::to_string(n);
    taken.insert(unique);
    return unique;
}

// A number as a display shows it, spaces around it allowed.
bool isNumber(const std::string& text)
{
    // strtod skips leading whitespace, and only spaces may follow the number. "1 " counts as a
    // number; "0 dB" and "On" do not.
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    if (end == text.c_str())
        return false;
    while (*end == ' ')
        ++end;
    return *end == '\0';
}

// A switch: the display shows exactly two texts, one below one half and the
// other above it, and they are words ("Off", "On"): a level shown rounded to
// whole numbers also reads "0" and "1", but is no switch. Where one half itself falls differs
// between effects (from one half up, or only above it); a toggled port sends only 0 and 1, which
// every such effect reads alike.
bool isToggle(AudioEffectX& effect, VstInt32 index)
{
    // The parameter's value is kept and put back at the end, so probing one parameter does not
    // change the state seen while probing the next.
    const float kept = effect.getParameter(index);
    constexpr int kSteps = 64;
    std::string below, above;
    bool toggle = true;
    // 65 samples are taken, 0, 1/64, …, 1, with exactly 0.5 (step 32) skipped. The first text seen
    // on each side is fixed, and any different text on that same side stops the loop with toggle
    // false.
    for (int step = 0; step <= kSteps && toggle; ++step)
    {
        const float value = static_cast<float>(step) / kSteps;
        if (value == 0.5f)
            continue;
        effect.setParameter(index, value);
        const std::string text = effectText(effect, effGetParamDisplay, index);
        std::string& side = value < 0.5f ? below : above;
        if (side.empty())
            side = text;
        toggle = side == text;
    }
    effect.setParameter(index, kept);
    // "Off"/"On" passes. "0"/"1" fails the number test. A display that never changes fails below
    // != above.
    return toggle && !below.empty() && below != above && !(isNumber(below) && isNumber(above));
}

// Two channels are named left and right ("in_left", "Left In"). Any other count is numbered from
// 1, for example mono gives "in_1" and "In 1".
std::string channelSymbol(const char* side, uint32_t channel, uint32_t count)
{
    if (count == 2)
        return std::string(side) + (channel == 0 ? "_left" : "_right");
    return std::string(side) + "_" + std::to_string(channel + 1);
}

std::string channelName(const char* side, uint32_t channel, uint32_t count)
{
    if (count == 2)
        return std::string(channel == 0 ? "Left " : "Right ") + side;
    return std::string(side) + " " + std::to_string(channel + 1);
}

// Port indices run in this order: audio inputs, audio outputs, parameters, then the MIDI input.
// Parameter i is therefore port inputs + outputs + i.
void writePlugin(std::ostream& out, const std::string& uri, const std::string& name,
                 const std::string& vendor, const std::string& pluginClass, bool keepsChunk,
                 const PortLayout& layout, const std::vector<Parameter>& parameters)
{
    out << "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
           "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
           "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
           "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";
    out << "<" << uri << ">\n"
        << "    a lv2:Plugin , lv2:" << pluginClass << " , doap:Project ;\n"
        << "    doap:name " << quoted(name) << " ;\n"
        << "    doap:license <https://quorlin.example/license> ;\n"
        << "    doap:maintainer [ foaf:name " << quoted(vendor) << " ] ;\n"
        << "    lv2:minorVersion 0 ;\n    lv2:microVersion 1 ;\n"
        << (layout.midi ? "    lv2:requiredFeature urid:map ;\n"
                          "    lv2:optionalFeature lv2:hardRTCapable , "
                        : "    lv2:optionalFeature urid:map , lv2:hardRTCapable , ")
        << "opts:options , bufsz:boundedBlockLength ;\n"
        << "    opts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
        << (keepsChunk ? "    lv2:extensionData <http://lv2plug.in/ns/ext/state#interface> ;\n"
                       : "")
        << "    lv2:port ";
    uint32_t index = 0;
    // The first port opens with "[" and later ones with " , [". This keeps all ports in one
    // comma-separated lv2:port list, which relies on index being 0 only before the first port.
    auto separator = [&]() { out << (index == 0 ? "[\n" : " , [\n"); };
    for (uint32_t c = 0; c < layout.inputs; ++c, ++index)
    {
        separator();
        out << "        a lv2:InputPort , lv2:AudioPort ;\n        lv2:index " << index
            << " ;\n        lv2:symbol " << quoted(channelSymbol("in", c, layout.inputs))
            << " ;\n        lv2:name " << quoted(channelName("In", c, layout.inputs)) << "\n    ]";
    }
    for (uint32_t c = 0; c < layout.outputs; ++c, ++index)
    {
        separator();
        out << "        a lv2:OutputPort , lv2:AudioPort ;\n        lv2:index " << index
            << " ;\n        lv2:symbol " << quoted(channelSymbol("out", c, layout.outputs))
            << " ;\n        lv2:name " << quoted(channelName("Out", c, layout.outputs))
            << "\n    ]";
    }
    for (const Parameter& p : parameters)
    {
        separator();
        // For example, a stored 0.7 or 0.5 becomes 1.0, and 0.3 becomes 0.0.
        const float value = p.toggle ? (p.value >= 0.5f ? 1.0f : 0.0f) : p.value;
        out << "        a lv2:InputPort , lv2:ControlPort ;\n        lv2:index " << index
            << " ;\n        lv2:symbol " << quoted(p.symbol) << " ;\n        lv2:name "
            << quoted(p.name) << " ;\n        lv2:default " << number(value)
            << " ;\n        lv2:minimum 0.0 ;\n        lv2:maximum 1.0";
        if (p.toggle)
            out << " ;\n        lv2:portProperty lv2:toggled";
        out << "\n    ]";
        ++index;
    }
    if (layout.midi)
    {
        // The MIDI port comes last, so adding it leaves every audio and control index unchanged.
        separator();
        out << "        a lv2:InputPort , atom:AtomPort ;\n        atom:bufferType atom:Sequence "
               ";\n        atom:supports midi:MidiEvent ;\n        lv2:designation "
               "lv2:control ;\n        lv2:index "
            << index << " ;\n        lv2:symbol \"midi_in\" ;\n        lv2:name \"MIDI In\"\n    ]";
        ++index;
    }
    out << " .\n";
}

// Each preset is "<uri>/preset/<program index>", which is the same subject that writeManifest
// lists. The preset names every parameter by symbol.
void writePresets(std::ostream& out, const std::string& uri,
                  const std::vector<Parameter>& parameters, const std::vector<Program>& programs)
{
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    for (size_t p = 0; p < programs.size(); ++p)
    {
        out << "\n<" << uri << "/preset/" << p << ">\n    a pset:Preset ;\n    lv2:appliesTo <"
            << uri << "> ;\n    rdfs:label " << quoted(programs[p].name) << " ;\n    lv2:port ";
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            // This index is in range because run pushes one value per parameter for each program.
            float value = programs[p].values[i];
            if (parameters[i].toggle)
                value = value >= 0.5f ? 1.0f : 0.0f;
            out << (i == 0 ? "[\n" : " , [\n") << "        lv2:symbol "
                << quoted(parameters[i].symbol) << " ;\n        pset:value " << number(value)
                << "\n    ]";
        }
        out << " .\n";
    }
}

// The UI is named "<uri>#ui" and lives in the same binary as the plug-in. Each preset gets only a
// stub here, pointing to presets.ttl for its values.
void writeManifest(std::ostream& out, const std::string& uri, const std::string& name,
                   const std::string& binary, size_t programs)
{
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n";
    out << "<" << uri << ">\n    a lv2:Plugin ;\n    lv2:binary <" << binary
        << "> ;\n    rdfs:seeAlso <" << name << ".ttl> ;\n    ui:ui <" << uri << "#ui> .\n\n";
    out << "<" << uri << "#ui>\n    a ui:X11UI ;\n    ui:binary <" << binary
        << "> ;\n    lv2:requiredFeature ui:parent ;\n"
           "    lv2:optionalFeature ui:resize , ui:touch ;\n"
           "    lv2:extensionData ui:idleInterface .\n";
    for (size_t p = 0; p < programs; ++p)
        out << "\n<" << uri << "/preset/" << p << ">\n    a pset:Preset ;\n    lv2:appliesTo <"
            << uri << "> ;\n    rdfs:seeAlso <presets.ttl> .\n";
}

bool writeFile(const std::string& path, const std::string& text)
{
    // The file is closed before the check, so a failure while flushing on close is also reported.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file)
    {
        std::cerr << "lv2 turtle: cannot write " << path << "\n";
        return false;
    }
    return true;
}

int run(int argc, char** argv)
{
    // A wrong argument count returns 2, which is kept apart from 1 for a failed effect or a failed
    // write.
    if (argc != 6)
    {
        std::cerr << "usage: " << argv[0] << " OUTDIR URI NAME BINARY CLASS\n";
        return 2;
    }
    const std::string folder = argv[1];
    const std::string uri = argv[2];
    const std::string bundleName = argv[3];
    const std::string binary = argv[4];
    const std::string pluginClass = argv[5]; // lv2:DistortionPlugin ...

    EffectHost host;
    // This instance is only queried and is never given audio.
    AudioEffectX* effect = createHostedEffect(host);
    if (!effect)
    {
        std::cerr << "lv2 turtle: the effect could not be created\n";
        return 1;
    }
    const PortLayout layout = PortLayout::of(*effect);
    // effFlagsProgramChunks decides whether writePlugin declares the state interface.
    const bool keepsChunk = effect->getAeffect()->flags & effFlagsProgramChunks;
    std::string name = effectText(*effect, effGetEffectName);
    if (name.empty())
        name = bundleName;
    std::string vendor = effectText(*effect, effGetVendorString);
    if (vendor.empty())
        vendor = "Quorlin";

    std::vector<Parameter> parameters;
    // The audio and MIDI symbols are reserved first, so a parameter named like one of them, such
    // as "In Left", gets "in_left_2".
    std::set<std::string> taken = {"midi_in"};
    for (uint32_t c = 0; c < layout.inputs; ++c)
        taken.insert(channelSymbol("in", c, layout.inputs));
    for (uint32_t c = 0; c < layout.outputs; ++c)
        taken.insert(channelSymbol("out", c, layout.outputs));
    for (uint32_t i = 0; i < layout.parameters; ++i)
    {
        Parameter p;
        // This value is read right after construction and becomes the port's default.
        p.value = effect->getParameter(static_cast<VstInt32>(i));
        p.name = effectText(*effect, effGetParamName, static_cast<VstInt32>(i));
        if (p.name.empty())
            p.name = "Parameter " + std::to_string(i + 1);
        p.symbol = symbolFor(p.name, taken);
        parameters.push_back(p);
    }
    // Toggles are probed only after every default is read. isToggle restores each value, so the
    // probing does not alter the defaults.
    for (uint32_t i = 0; i < layout.parameters; ++i)
        parameters[i].toggle = isToggle(*effect, static_cast<VstInt32>(i));

    std::vector<Program> programs;
    const VstInt32 count = effect->getAeffect()->numPrograms;
    for (VstInt32 p = 0; p < count; ++p)
    {
        Program program;
        char text[512] = {};
        // If the effect cannot name a program by index, the code switches to that program and
        // reads the current name instead.
        if (!effect->getProgramNameIndexed(-1, p, text))
        {
            effect->dispatcher(effSetProgram, 0, p, nullptr, 0.0f);
            effect->getProgramName(text);
        }
        // The last byte is forced to zero, so a name that fills the buffer is still terminated.
        text[sizeof text - 1] = '\0';
        // Program p is loaded between the begin and end notifications, so getParameter then
        // returns that program's values.
        effect->dispatcher(effBeginSetProgram, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effSetProgram, 0, p, nullptr, 0.0f);
        effect->dispatcher(effEndSetProgram, 0, 0, nullptr, 0.0f);
        program.name = *text ? text : "Program " + std::to_string(p + 1);
        for (uint32_t i = 0; i < layout.parameters; ++i)
            program.values.push_back(effect->getParameter(static_cast<VstInt32>(i)));
        programs.push_back(program);
    }
    destroyHostedEffect(effect);

    std::ostringstream plugin, presets, manifest;
    writePlugin(plugin, uri, name, vendor, pluginClass, keepsChunk, layout, parameters);
    writePresets(presets, uri, parameters, programs);
    writeManifest(manifest, uri, bundleName, binary, programs.size());
    // && stops at the first failed write. presets.ttl is written only when there are programs, and
    // the manifest then lists no presets.
    const bool ok = writeFile(folder + "/" + bundleName + ".ttl", plugin.str()) &&
                    writeFile(folder + "/manifest.ttl", manifest.str()) &&
                    (programs.empty() || writeFile(folder + "/presets.ttl", presets.str()));
    return ok ? 0 : 1;
}

} // namespace

} // namespace fxlv2

// The exit status is 0 on success, 1 on failure and 2 on wrong usage, as returned by run.
int main(int argc, char** argv)
{
    return fxlv2::run(argc, argv);
}
