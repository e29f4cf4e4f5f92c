#include "win/TVL/colourmatch/cct_dialog_parts.h"

#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"

namespace {

int ShowBox(QWidget* owner, const CctMessageText& text, uint32_t style, uint32_t captionId)
{
    MessageBoxRequest request;
    request.parent = static_cast<WindowHandle>(owner);
    request.text = std::holds_alternative<uint32_t>(text) ? LoadUiString(std::get<uint32_t>(text))
                                                           : std::get<std::string>(text);
    request.caption = LoadUiString(captionId);
    request.style = style;
    return CurrentMessageBoxService().Show(request);
}

}  // namespace

int ShowCctInfo(QWidget* owner, const CctMessageText& text, uint32_t style)
{
    return ShowBox(owner, text, style | MB_ICONINFORMATION, 1443);
}

int ShowCctError(QWidget* owner, const CctMessageText& text, uint32_t style)
{
    return ShowBox(owner, text, style | MB_ICONEXCLAMATION, 1442);
}
