/*
 * Reads, synthesizes and writes audio for the host. readAudioFile decodes a file with libsndfile
 * and splits it into per-channel vectors. copyInputBlock fills a set of per-pin buffers from an
 * Audio: it copies or downmixes stored channels, or computes the test signal on demand when the
 * Audio is generated. AudioFileWriter picks the format from the extension and writes through
 * temporary_, whose descriptor libsndfile takes over; commit closes the file and then commits
 * temporary_, while every failure path, open and the destructor call discard.
 */
#include "audio_io.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fxhost
{

namespace
{

namespace fs = std::filesystem;

std::string lowerExtension(const std::string& path)
{
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// 0 means the extension is unsupported, and supportsPath and open both test for it; WAV is stored
// as float, FLAC and AIFF as 24-bit integers.
int formatForExtension(const std::string& extension)
{
    if (extension == ".wav")
        return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (extension == ".flac")
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    if (extension == ".aif" || extension == ".aiff")
        return SF_FORMAT_AIFF | SF_FORMAT_PCM_24;
    return 0;
}

// Frequency of a MIDI note number.
double noteHz(int note)
{
    // Equal temperament around A4: note 69 gives 440 Hz, and note 57 gives 440 * 2^(-12/12) = 220
    // Hz.
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A plucked tone: three harmonics under a short attack and an exponential
// decay. t in seconds from the note's start.
double pluck(double hz, double t, double decay)
{
    // The attack ramps linearly over 4 ms (at t = 0.002 it is 0.5) and then stays at 1, so the
    // harmonic sum, whose peak is below 1.75, is shaped only by the decay.
    const double attack = std::min(1.0, t / 0.004);
    const double envelope = attack * std::exp(-t / decay);
    const double phase = 2.0 * std::numbers::pi * hz * t;
    return envelope *
           (std::sin(phase) + 0.5 * std::sin(2.0 * phase) + 0.25 * std::sin(3.0 * phase));
}

// copyInputBlock for the test signal, with the same arithmetic as for a
// stereo file holding it.
void copyTestSignalBlock(int sampleRate, size_t start, size_t frames, size_t available,
                         float* const* buffers, size_t count)
{
    for (size_t i = 0; i < available; ++i)
    {
        float left = 0.0f;
        float right = 0.0f;
        testSignalFrame(sampleRate, start + i, left, right);
        for (size_t pin = 0; pin < count; ++pin)
        {
            // The leading 0.0f makes this the same float sum and scale that copyInputBlock
            // computes when it averages a stored stereo file, so a generated signal and
            // heldTestSignal give identical mono samples; with several pins, even pins take left
            // and odd pins take right.
            if (count == 1)
                buffers[pin][i] = (0.0f + left + right) * 0.5f;
            else
                buffers[pin][i] = pin % 2 == 0 ? left : right;
        }
    }
    // Frames past the end of the signal are zeroed, so every buffer always holds exactly frames
    // samples.
    for (size_t pin = 0; pin < count; ++pin)
        std::fill(buffers[pin] + available, buffers[pin] + frames, 0.0f);
}

} // namespace

bool readAudioFile(const std::string& path, Audio& audio, std::string& error)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
    {
        error = "cannot read audio file '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    // A file with zero frames passes this check and yields empty channels.
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0)
    {
        sf_close(file);
        error = "'" + path + "' holds no usable audio";
        return false;
    }
    const auto frames = static_cast<size_t>(info.frames);
    const auto channels = static_cast<size_t>(info.channels);
    std::vector<float> interleaved(frames * channels);
    // sf_readf_float counts frames, not samples, which is why the buffer above holds frames *
    // channels floats.
    const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    // A short read is rejected; audio is assigned only after all checks, so it is left untouched
    // on every failure.
    if (got != info.frames)
    {
        error = "'" + path + "' is truncated or damaged (read " + std::to_string(got) + " of " +
                std::to_string(info.frames) + " frames)";
        return false;
    }

    audio.sampleRate = info.samplerate;
    audio.channels.assign(channels, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < channels; ++c)
            audio.channels[c][i] = interleaved[i * channels + c];
    return true;
}

void copyInputBlock(const Audio& input, size_t start, size_t frames, float* const* buffers,
                    size_t count)
{
    // Clamps to what remains: with 1000 input frames, start 900 and frames 256, available is 100
    // and the last 156 samples are zeroed; a start at or past the end gives 0 and all zeros.
    const size_t available = start < input.frames() ? std::min(frames, input.frames() - start) : 0;
    if (input.generated)
    {
        copyTestSignalBlock(input.sampleRate, start, frames, available, buffers, count);
        return;
    }
    const size_t sources = input.channels.size();
    for (size_t pin = 0; pin < count; ++pin)
    {
        float* out = buffers[pin];
        if (sources == 0 || available == 0)
        {
            std::fill(out, out + frames, 0.0f);
            continue;
        }
        // One pin fed from several sources averages them all; otherwise pin maps to source pin %
        // sources, so a mono source feeds every pin and stereo feeding 4 pins repeats L, R, L, R.
        if (count == 1 && sources > 1)
        {
            const float scale = 1.0f / static_cast<float>(sources);
            for (size_t i = 0; i < available; ++i)
            {
                float sum = 0.0f;
                for (const auto& channel : input.channels)
                    sum += channel[start + i];
                out[i] = sum * scale;
            }
        }
        else
        {
            const auto& channel = input.channels[pin % sources];
            std::copy_n(channel.begin() + static_cast<std::ptrdiff_t>(start), available, out);
        }
        std::fill(out + available, out + frames, 0.0f);
    }
}

void testSignalFrame(int sampleRate, size_t frame, float& left, float& right)
{
    // A minor, F major, C major, G major; one chord per second, the arpeggio
    // in eighth notes at 120 beats per minute.
    static const int kChords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
    static const int kPattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
    constexpr double kStep = 0.25;

    const double t = static_cast<double>(frame) / sampleRate;
    // step counts 0.25 s steps and the chord changes every 4 steps. At 48000 Hz, frame 60000 gives
    // t = 1.25, step 5 and chord 1.
    const auto step = static_cast<long>(t / kStep);
    const int chord = static_cast<int>((step / 4) % 4);
    double l = 0.0;
    double r = 0.0;
    // The current note and the tail of the one before.
    for (long s = std::max(0L, step - 1); s <= step; ++s)
    {
        const int c = static_cast<int>((s / 4) % 4);
        // The note is one octave above the chord tone; for s = 5 this is chord 1, pattern entry 2,
        // so 60 + 12 = 72. Even steps lean left (left gets 0.65) and odd steps lean right.
        const int note = kChords[c][kPattern[s % 8]] + 12;
        const double tone = pluck(noteHz(note), t - s * kStep, 0.18);
        const double pan = (s % 2 == 0) ? 0.35 : 0.65;
        l += (1.0 - pan) * tone;
        r += pan * tone;
    }
    // The bass holds the chord's root for the whole second.
    const double bass = 0.8 * pluck(noteHz(kChords[chord][0] - 12), std::fmod(t, 1.0), 0.6);
    l += bass;
    r += bass;
    // 0.28 is the overall gain applied to the summed voices.
    left = static_cast<float>(0.28 * l);
    right = static_cast<float>(0.28 * r);
}

Audio makeTestSignal(int sampleRate, double seconds)
{
    Audio audio;
    audio.sampleRate = sampleRate;
    audio.generated = true;
    // A generated signal stores only its length and no samples; copyInputBlock computes them
    // through testSignalFrame. Negative seconds give 0 frames.
    audio.generatedFrames = static_cast<size_t>(std::max(0.0, seconds) * sampleRate);
    return audio;
}

Audio heldTestSignal(int sampleRate, double seconds)
{
    Audio audio;
    audio.sampleRate = sampleRate;
    // The same samples as the generated signal, stored as two channels, so they take
    // copyInputBlock's stored-file path.
    const auto frames = static_cast<size_t>(std::max(0.0, seconds) * sampleRate);
    audio.channels.assign(2, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i)
        testSignalFrame(sampleRate, i, audio.channels[0][i], audio.channels[1][i]);
    return audio;
}

AudioFileWriter::~AudioFileWriter()
{
    discard();
}

bool AudioFileWriter::supportsPath(const std::string& path, std::string& error)
{
    if (formatForExtension(lowerExtension(path)) != 0)
        return true;
    error = "cannot write '" + path + "': the name must end in .wav, .flac, .aif or .aiff";
    return false;
}

bool AudioFileWriter::open(const std::string& path, int channels, int sampleRate,
                           std::string& error)
{
    // Any earlier unfinished file is dropped before a new one is opened.
    discard();
    if (!supportsPath(path, error))
        return false;
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = formatForExtension(lowerExtension(path));
    if (!sf_format_check(&info))
    {
        error = "cannot write '" + path + "' with " + std::to_string(channels) + " channels at " +
                std::to_string(sampleRate) + " Hz";
        return false;
    }

    if (!temporary_.create(path, error))
        return false;
    const int fd = temporary_.releaseDescriptor();
    // SF_TRUE hands fd to libsndfile, so sf_close closes it; only if sf_open_fd fails is it closed
    // here.
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_)
    {
        error = "cannot write '" + path + "': " + sf_strerror(nullptr);
        ::close(fd);
        discard();
        return false;
    }
    // Integer formats clip instead of wrapping around.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    path_ = path;
    // True for FLAC and AIFF, false for float WAV.
    integers_ = (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT;
    return true;
}

bool AudioFileWriter::write(const float* interleaved, size_t frames, std::string& error)
{
    if (!file_)
    {
        error = "no output file is open";
        return false;
    }
    const auto wanted = static_cast<sf_count_t>(frames);
    // A short write counts as a failure; file_ stays open until commit or discard.
    if (sf_writef_float(file_, interleaved, wanted) != wanted)
    {
        error = "cannot write '" + path_ + "': " + sf_strerror(file_);
        return false;
    }
    return true;
}

bool AudioFileWriter::commit(std::string& error)
{
    if (!file_)
    {
        error = "no output file is open";
        return false;
    }
    const int status = sf_close(file_);
    // Cleared before the status check so that the discard calls below do not close the handle a
    // second time.
    file_ = nullptr;
    if (status != 0)
    {
        error = "cannot finish '" + path_ + "': " + sf_error_number(status);
        discard();
        return false;
    }
    if (!temporary_.commit(error))
    {
        discard();
        return false;
    }
    return true;
}

void AudioFileWriter::discard()
{
    // Closes only a file that is still open, so discard can run any number of times, including
    // from the destructor after commit.
    if (file_)
    {
        sf_close(file_);
        file_ = nullptr;
    }
    temporary_.discard();
}

} // namespace fxhost
