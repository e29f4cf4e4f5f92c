/*
 * Shows the wizard's information and error boxes from either a finished text or a string id. The
 * two public functions differ only in the MessageKind they pass to ShowBox, which turns an id into
 * its text with LoadUiString first.
 */
#include "win/TVL/colourmatch/cct_dialog_parts.h"

#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"

namespace {

int ShowBox(QWidget* owner, const CctMessageText& text, uint32_t style, MessageKind kind)
{
    return ShowMessageOfKind(static_cast<WindowHandle>(owner),
                             std::holds_alternative<uint32_t>(text) ? LoadUiString(std::get<uint32_t>(text))
                                                                    : std::get<std::string>(text),
                             style, kind);
}

}  // namespace

int ShowCctInfo(QWidget* owner, const CctMessageText& text, uint32_t style)
{
    return ShowBox(owner, text, style, MessageKind::kInformation);
}

int ShowCctError(QWidget* owner, const CctMessageText& text, uint32_t style)
{
    return ShowBox(owner, text, style, MessageKind::kError);
}
