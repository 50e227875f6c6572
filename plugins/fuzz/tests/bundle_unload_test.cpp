// A host that loads and unloads a bundle over and over (a plug-in scanner, a
// host that reloads between songs) must not lose memory with every round.
#include "aeffectx.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The sanitizers' allocator takes over malloc, so glibc's figures do not see
// what it hands out; it reports its own when it is there.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace
{

std::string bundleDir()
{
    const char* dir = std::getenv("FX_BUNDLE_DIR");
    return dir ? dir : "build/bundles";
}

size_t allocatedBytes()
{
    if (__sanitizer_get_current_allocated_bytes)
        return __sanitizer_get_current_allocated_bytes();
    return mallinfo2().uordblks;
}

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// One round of a host's life with the bundle: load, make an effect (and so
// its editor, which reads its pictures through cairo), close it, unload.
void loadUseAndUnload(const std::string& path)
{
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto main =
        reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "VSTPluginMain"));
    ASSERT_NE(main, nullptr);
    AEffect* effect = main(hostCallback);
    ASSERT_NE(effect, nullptr);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    ASSERT_EQ(dlclose(library), 0) << dlerror();
}

// DF_1_NODELETE in the dynamic section of a 64-bit shared object.
bool staysResident(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(Elf64_Ehdr))
        return false;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    if (header->e_ident[EI_CLASS] != ELFCLASS64 ||
        header->e_shoff + header->e_shnum * sizeof(Elf64_Shdr) > bytes.size())
        return false;
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i)
    {
        if (sections[i].sh_type != SHT_DYNAMIC ||
            sections[i].sh_offset + sections[i].sh_size > bytes.size())
            continue;
        const auto* entry =
            reinterpret_cast<const Elf64_Dyn*>(bytes.data() + sections[i].sh_offset);
        for (size_t n = 0; n < sections[i].sh_size / sizeof(Elf64_Dyn); ++n)
            if (entry[n].d_tag == DT_FLAGS_1 && (entry[n].d_un.d_val & DF_1_NODELETE))
                return true;
    }
    return false;
}

TEST(BundleUnload, ThousandLoadCyclesStayFlat)
{
    const std::string path = bundleDir() + "/Grizzbox2.vst/Contents/x86_64-linux/Grizzbox2.so";
    // The first rounds fill the process-wide caches (fontconfig, the
    // sanitizer's own books) that stay whatever happens.
    for (int i = 0; i < 10; ++i)
        ASSERT_NO_FATAL_FAILURE(loadUseAndUnload(path));
    const size_t before = allocatedBytes();
    constexpr int kRounds = 1000;
    for (int i = 0; i < kRounds; ++i)
        ASSERT_NO_FATAL_FAILURE(loadUseAndUnload(path));
    const size_t after = allocatedBytes();
    const long long grown = static_cast<long long>(after) - static_cast<long long>(before);
    // A leak of even 100 bytes a round would show as 100 KB.
    EXPECT_LT(grown, 64 * 1024) << "grew " << grown << " bytes over " << kRounds << " rounds";
}

// Every bundle the build lays out stays loaded once a host loaded it, so that
// no bundle takes the state of the libraries it uses down with it.
TEST(BundleUnload, EveryBundleStaysResident)
{
    int seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(bundleDir()))
    {
        if (entry.path().extension() != ".so" ||
            entry.path().parent_path().filename() != "x86_64-linux")
            continue;
        ++seen;
        EXPECT_TRUE(staysResident(entry.path())) << entry.path();
    }
    EXPECT_GT(seen, 0) << "no bundle under " << bundleDir();
}

} // namespace
