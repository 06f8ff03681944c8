// The one folder rule of the history, which the window and every tool
// follow: --folder, ORVIK_HISTORY_DIR, the setting history/folder, the
// default; and the setting read as the window's QSettings writes it, from
// the INI file on Linux and from the registry on Windows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "files/FilePath.h"
#include "history/FolderFiles.h"
#include "history/History.h"
#include "support/Bytes.h"
#include "support/TempDir.h"

namespace orvik::history {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable (UTF-8 value) for its scope and restores it.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        Set(value);
    }
    ~EnvVar() { Set(old_ ? old_->c_str() : nullptr); }

private:
    void Set(const char* value) {
#ifdef _WIN32
        const std::wstring name = files::Wide(name_);
        _wputenv_s(name.c_str(), value != nullptr ? files::Wide(value).c_str() : L"");
#else
        if (value != nullptr) ::setenv(name_.c_str(), value, 1);
        else ::unsetenv(name_.c_str());
#endif
    }
    std::string name_;
    std::optional<std::string> old_;
};

// What QSettings writes into its INI file, and what it reads back: the
// writer quotes a text with ",", ";" or "=" in it, or with a blank at either
// end, doubles a backslash and writes control characters as escapes.
TEST(HistorySettings, IniValuesReadAsQSettingsReadsThem) {
    const struct {
        const char* raw;
        std::optional<std::string> read;
    } cases[] = {
        {"/mnt/meters/history", "/mnt/meters/history"},
        {"/home/иван/общая папка/журнал", "/home/иван/общая папка/журнал"},
        {"\\\\\\\\server\\\\meters\\\\history", "\\\\server\\meters\\history"},
        {"\"/mnt/a,b\"", "/mnt/a,b"},
        {"\"/mnt/a;b\"", "/mnt/a;b"},
        {"\"/mnt/a=b\"", "/mnt/a=b"},
        {"\" /mnt/blank \"", " /mnt/blank "},
        {"  /mnt/trimmed  ", "/mnt/trimmed"},
        {"/mnt/tab\\there", "/mnt/tab\there"},
        {"/mnt/\\\"quote\\\"", "/mnt/\"quote\""},
        {"/mnt/\\x43f", "/mnt/\xd0\xbf"},  // U+043F
        {"@@at", "@at"},
        {"", ""},
        {"a, b", std::nullopt},  // a list
        {"@Variant(\\0\\0\\0\\x7f)", std::nullopt},
        {"@ByteArray(x)", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(settings::IniString(c.raw), c.read);
    }
}

TEST(HistorySettings, TheValueOfItsGroup) {
    const std::string text =
        "[General]\n"
        "folder=/general\n"
        "\n"
        "; a comment\n"
        "[history]\n"
        "enabled=false\n"
        "folder=\"/mnt/a;b\" ; the rest is a comment\n"
        "[other]\n"
        "folder=/other\n";
    EXPECT_EQ(settings::IniValue(text, "history", "folder"), std::optional<std::string>("/mnt/a;b"));
    EXPECT_EQ(settings::IniValue(text, "history", "enabled"), std::optional<std::string>("false"));
    EXPECT_EQ(settings::IniValue(text, "General", "folder"), std::optional<std::string>("/general"));
    EXPECT_EQ(settings::IniValue(text, "history", "missing"), std::nullopt);
    EXPECT_EQ(settings::IniValue("[history]\r\nfolder=/crlf\r\n", "history", "folder"),
              std::optional<std::string>("/crlf"));
    for (const char* no : {"", "0", "false", "False", "FALSE"}) EXPECT_FALSE(settings::TextAsBool(no)) << no;
    for (const char* yes : {"true", "1", "yes", "on"}) EXPECT_TRUE(settings::TextAsBool(yes)) << yes;
}

class HistoryFolderRule : public ::testing::Test {
protected:
    test::TempDir dir_;
    std::string Name(const fs::path& p) const { return files::Utf8Name(p); }
#ifdef _WIN32
    void WriteSetting(const wchar_t* value, const std::wstring& text) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\orvik\\orvik\\history", 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\orvik\\orvik\\history"); }
#endif
};

// --folder, then ORVIK_HISTORY_DIR, then the setting, then the default.
TEST_F(HistoryFolderRule, OptionThenEnvironmentThenSettingThenDefault) {
#ifdef _WIN32
    const fs::path shared = L"\\\\server\\meters\\история";
    WriteSetting(L"folder", shared.wstring());
    const fs::path data = dir_.path() / "Roaming";
    EnvVar appData("APPDATA", Name(data).c_str());
#else
    const fs::path shared = dir_.path() / "общая папка" / "журнал";
    fs::create_directories(dir_.path() / "config" / "orvik");
    test::WriteText(dir_.path() / "config" / "orvik" / "orvik.conf",
                    "[history]\nfolder=" + Name(shared) + "\nenabled=false\n");
    EnvVar config("XDG_CONFIG_HOME", Name(dir_.path() / "config").c_str());
    EnvVar dataHome("XDG_DATA_HOME", Name(dir_.path() / "data").c_str());
    const fs::path data = dir_.path() / "data";
#endif
    const fs::path option = dir_.path() / "option";
    const fs::path variable = dir_.path() / "variable";
    {
        EnvVar dir("ORVIK_HISTORY_DIR", Name(variable).c_str());
        const FolderChoice given = ChooseFolder(option);
        EXPECT_EQ(given.folder, option);
        EXPECT_EQ(given.source, FolderSource::Option);
        const FolderChoice fromVariable = ChooseFolder();
        EXPECT_EQ(fromVariable.folder, variable);
        EXPECT_EQ(fromVariable.source, FolderSource::Environment);
    }
    {
        EnvVar dir("ORVIK_HISTORY_DIR", "");
        const FolderChoice fromSetting = ChooseFolder();
        EXPECT_EQ(Name(fromSetting.folder), Name(shared));
        EXPECT_EQ(fromSetting.source, FolderSource::Setting);
    }
#ifdef _WIN32
    WriteSetting(L"folder", L"");
#else
    test::WriteText(dir_.path() / "config" / "orvik" / "orvik.conf", "[history]\nfolder=\nenabled=false\n");
#endif
    EnvVar dir("ORVIK_HISTORY_DIR", nullptr);
    const FolderChoice fallback = ChooseFolder();
    EXPECT_EQ(fallback.source, FolderSource::Default);
    EXPECT_EQ(fallback.folder, data / "OrvikPortativUSB" / "history");
    EXPECT_EQ(fallback.folder, DefaultFolder());
}

// "enabled" = false switches keeping off, as ORVIK_HISTORY=off does.
TEST_F(HistoryFolderRule, KeepingIsSwitchedOffByTheSettingOrTheEnvironment) {
#ifdef _WIN32
    auto setEnabled = [&](const char* value) {
        if (value != nullptr) WriteSetting(L"enabled", files::Wide(value));
        else RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\orvik\\orvik\\history");
    };
#else
    EnvVar config("XDG_CONFIG_HOME", Name(dir_.path() / "config").c_str());
    fs::create_directories(dir_.path() / "config" / "orvik");
    auto setEnabled = [&](const char* value) {
        const fs::path conf = dir_.path() / "config" / "orvik" / "orvik.conf";
        if (value != nullptr) test::WriteText(conf, std::string("[history]\nenabled=") + value + "\n");
        else fs::remove(conf);
    };
#endif
    const struct {
        const char* setting;
        const char* environment;
        bool keeping;
    } cases[] = {
        {nullptr, nullptr, true}, {"true", nullptr, true}, {"false", nullptr, false},
        {nullptr, "off", false},  {"true", "off", false},  {nullptr, "on", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "-") + " " + (c.environment ? c.environment : "-"));
        setEnabled(c.setting);
        EnvVar env("ORVIK_HISTORY", c.environment);
        EXPECT_EQ(KeepingSwitchedOn(), c.keeping);
        EXPECT_EQ(SwitchedOffByEnvironment(), c.environment != nullptr && std::string(c.environment) == "off");
    }
}

// A folder on a share, \\server\share\..., as the tools and the setting
// give it on Windows: "/" and "\" both separate, the share's root is never
// made, and the history's files are named inside it.
TEST(HistoryFolderPaths, ASharesFolderIsAFolder) {
#ifdef _WIN32
    const fs::path unc = FolderPath("\\\\server\\meters\\журнал");
    EXPECT_EQ(files::Utf8Name(unc / "2027-01-01_00-00-00.info"),
              "\\\\server\\meters\\журнал\\2027-01-01_00-00-00.info");
    EXPECT_EQ(FolderPath("//server/meters/журнал"), unc);
    EXPECT_EQ(files::Utf8Name(FolderPath("C:/Users/Иван/журнал")), "C:\\Users\\Иван\\журнал");
    // A folder named through the long-path form is made as any other.
    test::TempDir dir;
    const fs::path made = files::FsPath("новая") / files::FsPath("папка");
    folder::MakeFolder(fs::path(L"\\\\?\\" + fs::absolute(dir.path()).wstring()) / made);
    EXPECT_TRUE(fs::is_directory(dir.path() / made));
#else
    EXPECT_EQ(FolderPath("/mnt/общая папка/журнал").string(), "/mnt/общая папка/журнал");
    EXPECT_EQ(FolderPath("relative/журнал").string(), "relative/журнал");
#endif
}

// A keep of nothing tells whether a folder can hold the history, and
// leaves nothing behind: not even the folders it made for it, while a
// folder that was there stays as it was.
TEST(HistoryFolderCheck, AKeepOfNothing) {
    test::TempDir dir;
    const fs::path folder = dir.path() / "новая" / "папка";
    CheckFolderCanKeep(folder);
    EXPECT_FALSE(fs::exists(dir.path() / "новая"));
    fs::create_directories(folder);
    CheckFolderCanKeep(folder);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    test::WriteText(dir.path() / "file", "x");
    EXPECT_THROW(CheckFolderCanKeep(dir.path() / "file"), std::exception);
    EXPECT_THROW(CheckFolderCanKeep(dir.path() / "file" / "below"), std::exception);
}

}  // namespace
}  // namespace orvik::history
