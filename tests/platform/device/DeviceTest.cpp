// The desktop forms of the phone facilities.
#include "platform/device/Device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"

namespace {

// The process id keeps test programs running side by side apart, and the random part separates
// folders within one process.
class TempFolder {
 public:
  TempFolder() {
    path = std::filesystem::temp_directory_path() /
           ("ringfall-device-" + std::to_string(::getpid()) + "-" + Engine::Device::RandomHex(4));
    std::filesystem::create_directories(path);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// The inner block plays the first run: its store is closed at the brace, so the id read afterwards
// can only come from the file.
TEST(DeviceAndroidId, IsMadeOnceAndKeptInTheRealPreferenceFile) {
  TempFolder folder;
  std::filesystem::path file = folder.path / "preferences.sqlite";
  std::string id;
  {
    auto store = Engine::PreferenceStore::Open(file);
    Engine::PreferenceStore::SetCurrent(store.get());
    id = Engine::Device::AndroidId();
    EXPECT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(Engine::Device::AndroidId(), id);
    // On disk at once: a second reader sees it while the first store is still open.
    EXPECT_EQ(Engine::PreferenceStore::Open(file)->GetString(Engine::Device::ANDROID_ID_KEY), id);
    // Clears the shared pointer while the store still exists; the block ends right after.
    Engine::PreferenceStore::SetCurrent(nullptr);
  }
  auto store = Engine::PreferenceStore::Open(file);
  Engine::PreferenceStore::SetCurrent(store.get());
  EXPECT_EQ(Engine::Device::AndroidId(), id) << "the next run is the same device";
  Engine::PreferenceStore::SetCurrent(nullptr);
}

TEST(DeviceAndroidId, AMalformedStoredIdIsReplacedAndOtherDevicesDiffer) {
  auto store = Engine::PreferenceStore::OpenInMemory();
  Engine::PreferenceStore::SetCurrent(store.get());
  store->SetString(Engine::Device::ANDROID_ID_KEY, "../../etc");
  Engine::LogCapture capture;
  std::string id = Engine::Device::AndroidId();
  EXPECT_EQ(id.size(), 16u);
  EXPECT_TRUE(capture.Contains("[Device] The stored device id is malformed"));
  // With the stored id gone, the next call has to make a new one, as another device would. It also
  // shows that no id is remembered outside the store.
  store->DeleteAll();
  EXPECT_NE(Engine::Device::AndroidId(), id);
  Engine::PreferenceStore::SetCurrent(nullptr);
}

TEST(DeviceLinks, OnlyPlainWebAddressesAreHandedToTheOpener) {
  // The refused rows cover other schemes, a host that is empty or begins with a dash, spaces and
  // line breaks, and text that is no address at all.
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/privacy", true},
      {"http://127.0.0.1:8080/page?x=1&y=2", true},
      {"https://play.google.com/store/apps/details?id=com.corvane.ringfall", true},
      {"", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"https://-n/evil", false},
      {"https:///path", false},
      {"https://example.org/a b", false},
      {"https://example.org/\nrm", false},
      {"market://details?id=x", false},
      {"--help", false},
  };
  std::vector<std::string> opened;
  // The replacement records the address instead of starting a browser. It refers to the local
  // vector, so it must be removed before the test ends.
  Engine::Device::SetExternalOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  for (auto [url, safe] : cases) {
    EXPECT_EQ(Engine::Device::IsSafeLink(url), safe) << url;
    EXPECT_EQ(Engine::Device::OpenUrl(url), safe) << url;
  }
  // Three rows are marked true, so a larger count would mean that a refused address had reached
  // the opener.
  EXPECT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[1], "http://127.0.0.1:8080/page?x=1&y=2");
  // Every character here is acceptable; the address is refused for its length of 20 + 2001 = 2021
  // characters.
  EXPECT_FALSE(Engine::Device::IsSafeLink("https://example.org/" + std::string(2001, 'a')));
  Engine::Device::SetExternalOpener({});
}

TEST(DeviceLinks, TheStorePageIsThePackagesPlayPage) {
  std::vector<std::string> opened;
  Engine::Device::SetExternalOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  Engine::LogCapture capture;
  Engine::Device::OpenStorePage();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://play.google.com/store/apps/details?id=" + Engine::Device::PackageName());
  EXPECT_TRUE(capture.Contains("[Device] Opening link: "));
  Engine::Device::SetExternalOpener({});
}

TEST(DeviceToasts, AreLoggedAndShownOneAtATimeForTheirDuration) {
  // The toasts are shared by the whole process, so what earlier tests left must go first.
  Engine::Toasts::Clear();
  Engine::LogCapture capture;
  Engine::Device::ShowToast("Connecting...", Engine::ToastLength::Long);
  Engine::Toasts::Show("No Connection", Engine::ToastLength::Short);
  EXPECT_TRUE(capture.Contains("[Toast] Connecting..."));
  EXPECT_TRUE(capture.Contains("[Toast] No Connection"));

  // Time starts to count when a toast is first seen, here at 10.0. The long one lasts 3.5 seconds
  // and is gone at exactly 13.5; the short one follows for 2 seconds, until 15.5.
  const struct {
    double at;
    const char* visible;  // null: none
  } timeline[] = {{10.0, "Connecting..."}, {13.4, "Connecting..."}, {13.5, "No Connection"},
                  {15.4, "No Connection"}, {15.5, nullptr},         {20.0, nullptr}};
  for (const auto& moment : timeline) {
    const Engine::Toast* toast = Engine::Toasts::Visible(moment.at);
    if (moment.visible) {
      ASSERT_NE(toast, nullptr) << moment.at;
      EXPECT_EQ(toast->text, moment.visible) << moment.at;
    } else {
      EXPECT_EQ(toast, nullptr) << moment.at;
    }
  }
  EXPECT_EQ(Engine::Toasts::History().back(), "No Connection");
}

TEST(DeviceToasts, AFloodKeepsTheVisibleOneAndTheNewest) {
  Engine::Toasts::Clear();
  for (int i = 0; i < 50; ++i) Engine::Toasts::Show("toast " + std::to_string(i), Engine::ToastLength::Short);
  ASSERT_NE(Engine::Toasts::Visible(0.0), nullptr);
  EXPECT_EQ(Engine::Toasts::Visible(0.0)->text, "toast 0");
  // Keeps a copy of the text, because the toast behind the pointer may be gone at a later time.
  std::string last;
  // Steps of half a second cannot skip a toast that lasts two. Even if all 50 were shown, the last
  // would appear at 98 seconds, inside the loop's range.
  for (double t = 0.0; t < 100.0; t += 0.5)
    if (const Engine::Toast* toast = Engine::Toasts::Visible(t)) last = toast->text;
  EXPECT_EQ(last, "toast 49");
}

// Quit takes no argument, so the runtime has to be alive before the call for the request to reach
// it.
TEST(DeviceApp, QuitAsksTheRuntimeToEndAndTheAppFactsHaveValues) {
  Engine::Runtime runtime;
  EXPECT_FALSE(runtime.QuitRequested());
  Engine::Device::Quit();
  EXPECT_TRUE(runtime.QuitRequested());
  EXPECT_FALSE(Engine::Device::AppVersion().empty());
  EXPECT_FALSE(Engine::Device::PackageName().empty());
}

TEST(DeviceApp, TheDisplayLanguageComesFromTheLocale) {
  // Only the language part counts: "hi_IN.UTF-8" and a bare "th" both work, while "C", an unknown
  // code and an empty value fall back to English.
  const std::pair<const char*, const char*> cases[] = {
      {"hi_IN.UTF-8", "Hindi"}, {"ar_EG", "Arabic"}, {"en_US.UTF-8", "English"}, {"C", "English"},
      {"xx_YY", "English"},    {"th", "Thai"},      {"", "English"}};
  // LC_ALL and LC_MESSAGES take precedence over LANG, so they are removed to let the value under
  // test decide.
  for (auto [locale, language] : cases) {
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", locale, 1);
    EXPECT_EQ(Engine::Device::DisplayLanguage(), language) << locale;
  }
  ::setenv("LANG", "en_US.UTF-8", 1);
  ::setenv("LC_ALL", "hi_IN", 1);
  EXPECT_EQ(Engine::Device::DisplayLanguage(), "Hindi") << "LC_ALL wins";
  ::unsetenv("LC_ALL");
}

}  // namespace
