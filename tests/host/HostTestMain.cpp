#include "PluginHost.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
// JUCE's LV2 host always scans ~/.lv2 as well: a Lume Harmonizer installed
// there would shadow the build under test (lilv keeps the first plug-in of a
// URI it sees). A private, empty home makes the run see only the build.
class PrivateHome
{
public:
    PrivateHome()
    {
        const auto base = std::filesystem::temp_directory_path() / "lume-host-tests-XXXXXX";
        std::string pattern = base.string();
        if (mkdtemp(pattern.data()) != nullptr)
        {
            path = pattern;
            setenv("HOME", path.c_str(), 1);
        }
    }

    ~PrivateHome()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }

    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

private:
    std::string path;
};
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    lume::host::unloadFormats();
    return result;
}
