// The interface driven the way the app drives it: synthetic pointer, text and key events pushed
// into the runtime's input queue and dispatched on the next frame.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/Runtime.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"

using namespace Engine;
using namespace Engine::UI;

namespace {

constexpr int WIDTH = 540, HEIGHT = 960;

class UiInteraction : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime.SetScreenSize(WIDTH, HEIGHT);
    canvas = CreateCanvas("Canvas");
    canvas->drawWithRenderer = false;
    root = &canvas->transform();
  }
  void TearDown() override {
    EventSystem::Of(runtime).ClearFocus();
    runtime.Shutdown();
  }

  // The centre of a control in screen pixels, origin top-left (as the window reports pointers).
  glm::vec2 CentreOf(const Component* component) {
    canvas->Rebuild(WIDTH, HEIGHT);
    auto corners = RectOf(component)->ScreenCorners();
    glm::vec2 centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
    return {centre.x, float(HEIGHT) - centre.y};
  }
  void Press(glm::vec2 at, PointerEvent::Type type) {
    PointerEvent event;
    event.type = type;
    event.position = at;
    runtime.Input().Push(event);
  }
  void Tap(glm::vec2 at) {
    Press(at, PointerEvent::Type::Down);
    Press(at, PointerEvent::Type::Up);
    runtime.Advance(1);
  }
  void Type(const std::string& text) {
    runtime.Input().Push(TextInputEvent{text});
    runtime.Advance(1);
  }
  void Key(KeyEvent::Key key) {
    KeyEvent event;
    event.key = key;
    runtime.Input().Push(event);
    runtime.Advance(1);
  }

  Runtime runtime;
  Canvas* canvas = nullptr;
  Transform* root = nullptr;
};

TEST_F(UiInteraction, TopmostTargetGetsTheClickAndANonInteractableButtonSwallowsIt) {
  Button* under = CreateButton(root, "Under", "A", nullptr, glm::vec4(1, 0, 0, 1));
  Button* over = CreateButton(root, "Over", "B", nullptr, glm::vec4(0, 0, 1, 1));
  RectOf(under)->Place({0.5f, 0.5f}, {0, 0}, {400, 200});
  RectOf(over)->Place({0.5f, 0.5f}, {100, 0}, {400, 200});  // overlaps the right part of `under`
  int underClicks = 0, overClicks = 0;
  under->onClick.Subscribe([&] { ++underClicks; });
  over->onClick.Subscribe([&] { ++overClicks; });
  runtime.Advance(1);

  const glm::vec2 shared = CentreOf(under) + glm::vec2(60, 0);  // inside both
  Tap(shared);
  EXPECT_EQ(overClicks, 1);
  EXPECT_EQ(underClicks, 0);

  // Press on one button, release on the other: no click for either.
  Press(shared, PointerEvent::Type::Down);
  Press(CentreOf(under) - glm::vec2(150, 0), PointerEvent::Type::Up);
  runtime.Advance(1);
  EXPECT_EQ(overClicks, 1);
  EXPECT_EQ(underClicks, 0);

  // Moving the lower button to the last sibling brings it to the front.
  under->transform().SetAsLastSibling();
  Tap(shared);
  EXPECT_EQ(underClicks, 1);
  EXPECT_EQ(overClicks, 1);

  // A non-interactable button on top ignores the click and still shields what is under it.
  under->SetInteractable(false);
  Tap(shared);
  EXPECT_EQ(underClicks, 1);
  EXPECT_EQ(overClicks, 1);
  EXPECT_FALSE(under->IsPressed());
  under->SetInteractable(true);
  Tap(shared);
  EXPECT_EQ(underClicks, 2);
}

TEST_F(UiInteraction, TypingAndBackspaceEditTheFocusedFieldAndFireItsEvents) {
  InputField* field = CreateInputField(root, "Field", "e-mail", nullptr);
  RectOf(field)->Place({0.5f, 0.5f}, {0, 0}, {800, 120});
  std::vector<std::string> changes, ends;
  field->onValueChanged.Subscribe([&](const std::string& text) { changes.push_back(text); });
  field->onEndEdit.Subscribe([&](const std::string& text) { ends.push_back(text); });
  runtime.Advance(1);

  Type("ignored");  // nothing has the focus yet
  EXPECT_EQ(field->GetText(), "");
  Tap(CentreOf(field));
  ASSERT_TRUE(field->IsFocused());
  EXPECT_TRUE(TextInputHook::IsActive()) << "the phone keyboard opens on focus";

  Type("ab");
  Type("\xC3\xA9");  // a two-byte character
  Key(KeyEvent::Key::Backspace);
  Key(KeyEvent::Key::Backspace);
  EXPECT_EQ(field->GetText(), "a");
  EXPECT_EQ(changes, (std::vector<std::string>{"ab", "ab\xC3\xA9", "ab", "a"}));
  EXPECT_FALSE(field->placeholder->Enabled()) << "the placeholder hides while there is text";

  Key(KeyEvent::Key::Return);
  EXPECT_FALSE(field->IsFocused());
  EXPECT_FALSE(TextInputHook::IsActive());
  EXPECT_EQ(ends, (std::vector<std::string>{"a"}));
  Type("x");
  EXPECT_EQ(field->GetText(), "a");

  // A press elsewhere ends an edit too; backspace on an empty field changes nothing.
  field->SetTextWithoutNotify("");
  changes.clear();
  Tap(CentreOf(field));
  Key(KeyEvent::Key::Backspace);
  EXPECT_TRUE(changes.empty());
  Tap({10.0f, 10.0f});
  EXPECT_EQ(ends, (std::vector<std::string>{"a", ""}));
}

TEST_F(UiInteraction, DropdownChangeFiresWithTheNewIndexOnlyWhenItChanges) {
  Dropdown* dropdown = CreateDropdown(root, "Amount", {"$1", "$3", "$5"}, nullptr);
  RectOf(dropdown)->Place({0.5f, 0.5f}, {0, 300}, {600, 110});
  std::vector<int> changes;
  dropdown->onValueChanged.Subscribe([&](int index) { changes.push_back(index); });
  runtime.Advance(1);
  EXPECT_EQ(dropdown->captionText->text, "$1");

  Tap(CentreOf(dropdown));
  ASSERT_TRUE(dropdown->IsExpanded());
  std::vector<Button*> items = dropdown->ItemButtons();
  ASSERT_EQ(items.size(), 3u);
  Tap(CentreOf(items[2]));
  EXPECT_FALSE(dropdown->IsExpanded());
  EXPECT_EQ(changes, (std::vector<int>{2}));
  EXPECT_EQ(dropdown->Value(), 2);
  EXPECT_EQ(dropdown->captionText->text, "$5");

  // Choosing the current option again, or pressing outside the list, changes nothing.
  Tap(CentreOf(dropdown));
  Tap(CentreOf(dropdown->ItemButtons()[2]));
  Tap(CentreOf(dropdown));
  Tap({5.0f, float(HEIGHT) - 5.0f});
  EXPECT_FALSE(dropdown->IsExpanded());
  EXPECT_EQ(changes, (std::vector<int>{2}));

  dropdown->SetValue(7);  // out of range: clamped
  EXPECT_EQ(dropdown->Value(), 2);
  dropdown->SetValue(0);
  EXPECT_EQ(changes, (std::vector<int>{2, 0}));
}

// A second runtime in the same process (a tool that plays one level per runtime) has its own
// canvases, presses and focus: input pushed into one never reaches the other's interface.
TEST_F(UiInteraction, ASecondRuntimeKeepsItsCanvasesPressesAndFocusApart) {
  Button* mine = CreateButton(root, "Mine", "A", nullptr, glm::vec4(1, 0, 0, 1));
  RectOf(mine)->Place({0.5f, 0.5f}, {0, 0}, {400, 200});
  InputField* field = CreateInputField(root, "Field", "e-mail", nullptr);
  RectOf(field)->Place({0.5f, 0.2f}, {0, 0}, {400, 100});
  int mineClicks = 0, theirClicks = 0;
  mine->onClick.Subscribe([&] { ++mineClicks; });
  const glm::vec2 centre = CentreOf(mine);
  Tap(CentreOf(field));
  ASSERT_TRUE(field->IsFocused());
  {
    Runtime other;
    other.SetScreenSize(WIDTH, HEIGHT);
    Canvas* theirCanvas = CreateCanvas("Their Canvas");
    theirCanvas->drawWithRenderer = false;
    Button* theirs = CreateButton(&theirCanvas->transform(), "Theirs", "B", nullptr, glm::vec4(0, 0, 1, 1));
    RectOf(theirs)->Place({0.5f, 0.5f}, {0, 0}, {400, 200});
    theirs->onClick.Subscribe([&] { ++theirClicks; });
    EXPECT_EQ(Canvas::ActiveCanvases(other), std::vector<Canvas*>{theirCanvas});
    EXPECT_EQ(Canvas::ActiveCanvases(runtime), std::vector<Canvas*>{canvas});
    EXPECT_EQ(EventSystem::Of(other).Focused(), nullptr) << "the focus stays with the runtime it was given in";

    other.Input().Push(PointerEvent{PointerEvent::Type::Down, centre, 0});
    other.Input().Push(PointerEvent{PointerEvent::Type::Up, centre, 0});
    other.Advance(1);
    EXPECT_EQ(theirClicks, 1);
    EXPECT_EQ(mineClicks, 0);
    EXPECT_TRUE(field->IsFocused()) << "a press in the other runtime takes no focus away here";
    other.Shutdown();
  }
  Tap(centre);
  EXPECT_EQ(mineClicks, 1);
  EXPECT_EQ(theirClicks, 1);
  EXPECT_FALSE(field->IsFocused());
}

}  // namespace
