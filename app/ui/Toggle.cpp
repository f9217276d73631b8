/*
 * Asks isOn once per Sync and colours button and label from that answer; without isOn both stay
 * untouched.
 */
#include "app/ui/Toggle.h"

#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "services/Multilanguage.h"

namespace Kit {

void ToggleState::Sync() {
  if (!isOn) return;
  const bool on = isOn();
  if (button) button->color = on ? onColor : offColor;
  if (label) {
    // A word key replaces only the text; the colour still follows isOn.
    label->SetText(Corvane::Multilanguage::GetWord(word ? word() : on ? "settings.on" : "settings.off"));
    label->color = on ? onText : offText;
  }
}

}  // namespace Kit
