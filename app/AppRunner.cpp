#include "app/AppRunner.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "app/AppModules.h"
#include "app/DeveloperOptions.h"
#include "app/SceneCatalog.h"
#include "gameplay/InputTimeline.h"
#include "platform/audio/AudioDevice.h"
#include "platform/device/Device.h"
#include "platform/device/DeviceIdentity.h"
#include "platform/net/HttpService.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "platform/runtime/AppLifecycle.h"
#include "platform/runtime/Content.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/EventSystem.h"
#include "services/Multilanguage.h"

namespace App {

namespace {

constexpr double FRAME_SECONDS = 1.0 / 60.0;
// The longest a simulated frame waits for the network's answers (a slow remote service; the
// embedded backend answers in milliseconds). What is still out after it keeps going.
constexpr double SIMULATED_FRAME_NETWORK_WAIT_SECONDS = 5.0;
// How often a paused app looks for the window's events.
constexpr int PAUSED_POLL_MILLISECONDS = 50;

// Ctrl-C or a service manager's TERM ends the loop like a window close, so the store is flushed.
std::atomic<bool> stopSignalled{false};
extern "C" void OnStopSignal(int) { stopSignalled.store(true); }

void StartTextInput(void* window) { static_cast<Engine::Window*>(window)->StartTextInput(); }
void StopTextInput(void* window) { static_cast<Engine::Window*>(window)->StopTextInput(); }

std::uint64_t SeedFromClock() {
  return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
         static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

// The app goes away (another window took the focus, minimised, the phone's background) or
// comes back: the components hear it as a phone tells them, and the sound pauses with it.
void Lifecycle(Engine::Runtime& runtime, Engine::Audio::AudioDevice* audio, Engine::AppLifecycle::Signal signal) {
  Engine::AppLifecycle& life = Engine::AppLifecycle::Of(runtime);
  life.Handle(signal);
  if (audio) audio->SetPaused(life.Away());
}

// Hands a platform event to the runtime. Returns false for a quit request.
bool Forward(Engine::Runtime& runtime, Engine::Audio::AudioDevice* audio, const Engine::WindowEvent& e) {
  using Engine::WindowEventType;
  switch (e.type) {
    case WindowEventType::Quit: return false;
    case WindowEventType::Resized: runtime.SetScreenSize(e.width, e.height); break;
    case WindowEventType::FocusGained: Lifecycle(runtime, audio, Engine::AppLifecycle::Signal::FocusGained); break;
    case WindowEventType::FocusLost: Lifecycle(runtime, audio, Engine::AppLifecycle::Signal::FocusLost); break;
    case WindowEventType::Minimized: Lifecycle(runtime, audio, Engine::AppLifecycle::Signal::Minimized); break;
    case WindowEventType::Restored: Lifecycle(runtime, audio, Engine::AppLifecycle::Signal::Restored); break;
    case WindowEventType::WillEnterBackground:
      Lifecycle(runtime, audio, Engine::AppLifecycle::Signal::EnterBackground);
      break;
    case WindowEventType::DidEnterForeground:
      Lifecycle(runtime, audio, Engine::AppLifecycle::Signal::EnterForeground);
      break;
    case WindowEventType::PointerDown:
    case WindowEventType::PointerUp:
    case WindowEventType::PointerMove: {
      Engine::PointerEvent pointer;
      pointer.type = e.type == WindowEventType::PointerDown ? Engine::PointerEvent::Type::Down
                     : e.type == WindowEventType::PointerUp ? Engine::PointerEvent::Type::Up
                                                            : Engine::PointerEvent::Type::Move;
      pointer.position = {e.x, e.y};
      // The window numbers touch fingers from 1; the runtime keeps 0 for the mouse or first finger.
      pointer.pointerId = e.pointerId > 0 ? static_cast<int>((e.pointerId - 1) % 1000000) : 0;
      runtime.Input().Push(pointer);
      break;
    }
    case WindowEventType::TextInput: runtime.Input().Push(Engine::TextInputEvent{e.text}); break;
    case WindowEventType::KeyDown: {
      Engine::KeyEvent key;
      switch (e.key) {
        case Engine::Key::Backspace: key.key = Engine::KeyEvent::Key::Backspace; break;
        case Engine::Key::Return: key.key = Engine::KeyEvent::Key::Return; break;
        case Engine::Key::Escape: key.key = Engine::KeyEvent::Key::Escape; break;
        case Engine::Key::Other: key.key = Engine::KeyEvent::Key::Other; break;
      }
      runtime.Input().Push(key);
      break;
    }
  }
  return true;
}

// Local data that had to be reset, or cannot be saved, is said to the player in words; the
// store's own log lines say which file was set aside.
void TellThePlayerAboutLocalData(const Engine::PreferenceStore& store, const Engine::DeviceIdentity::Result& identity) {
  if (!store.SetAsideFile().empty()) {
    Engine::Log::Warning("[App] Local data was reset: the damaged preference store was kept as " +
                         store.SetAsideFile().string());
    Engine::Device::ShowToast(Corvane::Multilanguage::GetWord(identity.source == Engine::DeviceIdentity::Source::Created
                                                                  ? "toast.data_reset_new"
                                                                  : "toast.data_reset_kept"),
                              Engine::ToastLength::Long);
  }
  if (!store.IsDurable()) {
    Engine::Device::ShowToast(Corvane::Multilanguage::GetWord("toast.cannot_save"), Engine::ToastLength::Long);
  }
}

}  // namespace

std::string FirstScene(const Engine::Runtime& runtime, const AppOptions& options) {
  if (!options.scene.empty()) return runtime.HasScene(options.scene) ? options.scene : std::string();
  if (options.demoRender) return DEMO_SCENE;
  // The consent panel comes first in the scene order: no ad network or provider starts before it.
  if (runtime.HasScene(CONSENT_SCENE)) return CONSENT_SCENE;
  if (runtime.HasScene(INIT_SCENE)) return INIT_SCENE;
  if (runtime.HasScene(START_SCENE)) return START_SCENE;
  return DEMO_SCENE;
}

int RunApp(const AppOptions& options) {
  const auto appStart = std::chrono::steady_clock::now();
  stopSignalled.store(false);
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);

  if (!options.scene.empty()) {
    // An unknown first scene is a bad command line: refuse it before touching any player data.
    Engine::Runtime probe;
    RegisterCatalogScenes(probe);
    if (!probe.HasScene(options.scene)) {
      std::fprintf(stderr, "ringfall: no scene named \"%s\" (see --help)\n", options.scene.c_str());
      return 2;
    }
  }
  if (!options.replayPath.empty()) {
    // A replay that cannot be read is a bad command line too.
    std::string error;
    if (!InputTimeline::LoadReplayable(options.replayPath, &error)) {
      std::fprintf(stderr, "ringfall: cannot replay %s\n", error.c_str());
      return 2;
    }
  }
  Engine::Random::InitState(options.seed ? *options.seed : SeedFromClock());
  Developer().showFrameRate = options.showFrameRate;
  Developer().adsDebug = options.adsDebug;
  if (!options.contentDir.empty()) Engine::Content::SetRoot(options.contentDir);

  std::error_code error;
  std::filesystem::create_directories(options.dataDir, error);
  if (error || !std::filesystem::is_directory(options.dataDir)) {
    std::fprintf(stderr, "ringfall: cannot use the data folder %s (%s); choose another with --data-dir DIR\n",
                 options.dataDir.string().c_str(), error ? error.message().c_str() : "not a folder");
    return 1;
  }
  std::unique_ptr<Engine::PreferenceStore> store = Engine::PreferenceStore::Open(options.dataDir / PREFERENCES_FILE);
  // Who the player is comes from its own file, not from the store: a damaged store must not
  // make a new backend account. An id that cannot be read or kept stops the run here.
  const Engine::DeviceIdentity::Result identity = Engine::DeviceIdentity::Establish(options.dataDir, store.get());
  if (!identity.ok) {
    std::fprintf(stderr, "ringfall: %s\n", identity.problem.c_str());
    return 1;
  }
  Engine::Device::SetAndroidId(identity.id);
  Engine::PreferenceStore::SetCurrent(store.get());

  Engine::Window window;
  if (!options.noRender) {
    Engine::WindowSettings settings;
    settings.headless = options.headless;
    settings.vsync = !options.headless;
    // Opening logs the one line that says why not (no display: try --headless).
    if (!window.Open(settings)) {
      Engine::PreferenceStore::SetCurrent(nullptr);
      return 1;
    }
    Engine::UI::TextInputHook::Install(StartTextInput, StopTextInput, &window);
  }
  // Offscreen and logic-only runs stay silent; a missing device is logged once and is silent too.
  std::unique_ptr<Engine::Audio::AudioDevice> audio;
  if (!options.ManualClock()) audio = std::make_unique<Engine::Audio::AudioDevice>();

  int code = 0;
  {
    Engine::Runtime runtime;
    // A stop signal also ends a frame that is still running physics steps.
    runtime.SetStopFlag(&stopSignalled);
    if (window.IsOpen()) {
      runtime.SetScreenSize(window.DrawableWidth(), window.DrawableHeight());
      // Presented by the loop below, so that a screenshot can read the finished back buffer first.
      Engine::RenderSystem::Install(runtime, window, false);
    }
    RegisterCatalogScenes(runtime);
    RunAppModules(runtime, options);

    const std::string first = FirstScene(runtime, options);
    if (runtime.HasService<StartupFailure>() && runtime.Service<StartupFailure>().Failed()) {
      std::fprintf(stderr, "ringfall: %s\n", runtime.Service<StartupFailure>().message.c_str());
      code = 1;
    } else if (first.empty()) {
      std::fprintf(stderr, "ringfall: no scene named \"%s\" (see --help)\n", options.scene.c_str());
      code = 2;
    } else if (!runtime.HasScene(first)) {
      std::fprintf(stderr, "ringfall: this build has no scene to open\n");
      code = 1;
    } else {
      Engine::Log::Info("[App] opening " + first);
      runtime.LoadSceneImmediately(first);
      // Said once the first scene's language service has chosen the player's language.
      TellThePlayerAboutLocalData(*store, identity);

      auto last = std::chrono::steady_clock::now();
      bool running = true;
      bool startSceneShown = false;
      bool screenshotTaken = false;
      for (int frame = 1; running && (options.frames == 0 || frame <= options.frames); ++frame) {
        if (window.IsOpen()) {
          for (const Engine::WindowEvent& e : window.PollEvents()) {
            if (!Forward(runtime, audio.get(), e)) running = false;
          }
        }
        if (!running || stopSignalled.load()) break;
        if (Engine::AppLifecycle::Of(runtime).Away() && !options.ManualClock()) {
          // Paused like a phone's app in the background: no frame runs and game time stands
          // still until the window is back (the time away reaches the next frame's real delta).
          std::this_thread::sleep_for(std::chrono::milliseconds(PAUSED_POLL_MILLISECONDS));
          --frame;
          continue;
        }

        double delta = FRAME_SECONDS;
        if (!options.ManualClock()) {
          const auto now = std::chrono::steady_clock::now();
          delta = std::chrono::duration<double>(now - last).count();
          last = now;
          if (frame == 1 || delta <= 0.0) delta = FRAME_SECONDS;
        }
        // A scene load lands at the end of a frame, so the scene drawn is the one active now.
        const bool drawsStartScene = runtime.ActiveScene().Name() == START_SCENE;
        runtime.Tick(delta);
        if (options.ManualClock() && runtime.HasService<Engine::HttpService>()) {
          // Simulated frames outrun any socket: thousands of them pass while a login is on its
          // way, so a short run could end before the game scene opens, and a run would play
          // differently on a slower machine. The answers a frame started are in by the next.
          Engine::HttpService::Of(runtime).Client().WaitAll(SIMULATED_FRAME_NETWORK_WAIT_SECONDS);
        }

        const bool lastFrame = runtime.QuitRequested() || (options.frames > 0 && frame == options.frames);
        if (window.IsOpen()) {
          if (lastFrame && !options.screenshot.empty()) {
            screenshotTaken = true;
            if (window.Screenshot(options.screenshot.string())) {
              Engine::Log::Info("[App] screenshot of frame " + std::to_string(frame) + " written to " +
                                options.screenshot.string());
            } else {
              code = 1;
            }
          }
          window.Present();
          if (drawsStartScene && !startSceneShown) {
            // The cold-start benchmark waits for this line: it comes once the frame is drawn.
            startSceneShown = true;
            window.Finish();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - appStart).count();
            Engine::Log::Info(fmt::format("[App] first frame of {} drawn, {:.1f} ms after start", START_SCENE, ms));
          }
        }
        if (runtime.QuitRequested()) running = false;

        if (!options.ManualClock()) {
          // Vsync normally paces the loop; this keeps a window without it near 60 fps.
          const auto spent = std::chrono::steady_clock::now() - last;
          const auto target = std::chrono::duration<double>(FRAME_SECONDS * 0.9);
          if (spent < target) std::this_thread::sleep_for(target - spent);
        }
      }
      if (window.IsOpen() && !options.screenshot.empty() && !screenshotTaken) {
        // The loop ended on a window close before the last frame: draw once more for the picture.
        Engine::RenderSystem::DrawFrame(runtime, window.DrawableWidth(), window.DrawableHeight());
        if (!window.Screenshot(options.screenshot.string())) code = 1;
      }
    }
    runtime.Shutdown();
  }
  Engine::UI::TextInputHook::Install(nullptr, nullptr, nullptr);
  audio.reset();
  // A run whose store never took a write (a full disk, a read-only folder) did not save.
  if (!store->Flush() || !store->IsDurable()) {
    std::fprintf(stderr, "ringfall: could not save the preferences in %s\n", store->File().string().c_str());
    if (code == 0) code = 1;
  }
  Engine::PreferenceStore::SetCurrent(nullptr);
  Engine::Device::SetAndroidId({});
  store.reset();
  window.Close();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  return code;
}

}  // namespace App
