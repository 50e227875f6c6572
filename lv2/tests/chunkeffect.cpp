// A small effect that keeps its settings in a chunk, for the adapter's state
// tests: a gain and a second value, saved as the tag "QCHK" and two floats.
// A chunk of another size or tag is refused and changes nothing.
#include "audioeffectx.h"

#include <cstring>

namespace
{

struct Chunk
{
    char tag[4];
    float values[2];
};

class ChunkEffect : public AudioEffectX
{
public:
    explicit ChunkEffect(audioMasterCallback master) : AudioEffectX(master, 1, 2)
    {
        setNumInputs(2);
        setNumOutputs(2);
        programsAreChunks(true);
    }

    void setParameter(VstInt32 index, float value) override
    {
        if (index >= 0 && index < 2)
            values[index] = value;
    }
    float getParameter(VstInt32 index) override
    {
        return index >= 0 && index < 2 ? values[index] : 0.0f;
    }
    void getParameterName(VstInt32 index, char* text) override
    {
        std::strcpy(text, index == 0 ? "Gain" : "Other");
    }

    VstInt32 getChunk(void** data, bool) override
    {
        std::memcpy(saved.tag, "QCHK", 4);
        saved.values[0] = values[0];
        saved.values[1] = values[1];
        *data = &saved;
        return sizeof saved;
    }
    VstInt32 setChunk(void* data, VstInt32 size, bool) override
    {
        Chunk chunk;
        if (size != static_cast<VstInt32>(sizeof chunk))
            return 0;
        std::memcpy(&chunk, data, sizeof chunk);
        if (std::memcmp(chunk.tag, "QCHK", 4) != 0)
            return 0;
        values[0] = chunk.values[0];
        values[1] = chunk.values[1];
        return 1;
    }

    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override
    {
        for (int c = 0; c < 2; ++c)
            for (VstInt32 i = 0; i < frames; ++i)
                outputs[c][i] = inputs[c][i] * values[0];
    }

    bool getEffectName(char* name) override
    {
        std::strcpy(name, "Chunk test");
        return true;
    }

private:
    float values[2] = {0.5f, 0.25f};
    Chunk saved{};
};

} // namespace

AudioEffect* createEffectInstance(audioMasterCallback master)
{
    return new ChunkEffect(master);
}
