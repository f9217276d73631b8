/*
 * Writes to the target label only when its text differs from the source's, and does nothing until
 * both are set.
 */
#include "app/ui/Mirror.h"

#include "platform/ui/Text.h"

namespace Kit {

void MirrorText::Sync() {
  if (source && target && target->GetText() != source->GetText()) target->SetText(source->GetText());
}

}  // namespace Kit
