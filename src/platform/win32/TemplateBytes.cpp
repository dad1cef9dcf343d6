#include "platform/win32/TemplateBytes.h"

#include "platform/win32/WideText.h"
#include "platform/win32/WinApi.h"

#include <cstring>
#include <limits>

namespace vexmoor::platform::win32 {

namespace {

constexpr std::uint16_t kButtonAtom = 0x0080;
constexpr std::uint16_t kEditAtom = 0x0081;
constexpr std::uint16_t kStaticAtom = 0x0082;

bool Has(const ControlTemplate& control, std::uint32_t style)
{
    return (control.styles & style) != 0;
}

// Little-endian words and double words, as the system reads templates.
class TemplateWriter {
public:
    void Word(std::uint16_t value)
    {
        bytes_.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void Short(int value) { Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(value))); }
    void DWord(std::uint32_t value)
    {
        Word(static_cast<std::uint16_t>(value & 0xFFFF));
        Word(static_cast<std::uint16_t>(value >> 16));
    }
    void Byte(std::uint8_t value) { bytes_.push_back(value); }
    // A zero-terminated UTF-16 string.
    void Text(std::string_view utf8)
    {
        for (const wchar_t unit : Widen(utf8)) {
            Word(static_cast<std::uint16_t>(unit));
        }
        Word(0);
    }
    void Ordinal(std::uint16_t value)
    {
        Word(0xFFFF);
        Word(value);
    }
    void AlignToDWord()
    {
        while (bytes_.size() % 4 != 0) {
            bytes_.push_back(0);
        }
    }

    std::vector<std::uint32_t> Finish()
    {
        AlignToDWord();
        std::vector<std::uint32_t> words(bytes_.size() / 4);
        std::memcpy(words.data(), bytes_.data(), bytes_.size());
        return words;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

void Rect(TemplateWriter& out, const DluRect& rect)
{
    out.Short(rect.x);
    out.Short(rect.y);
    out.Short(rect.width);
    out.Short(rect.height);
}

} // namespace

WindowStyles DialogWindowStyles(const DialogTemplate& dialogTemplate)
{
    std::uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    std::uint32_t exStyle = 0;
    if (dialogTemplate.appWindow) {
        style |= WS_VISIBLE;
        exStyle |= WS_EX_APPWINDOW;
    }
    return {style, exStyle};
}

ControlClass ControlClassOf(const ControlTemplate& control)
{
    std::uint32_t style = WS_CHILD | WS_VISIBLE;
    if (Has(control, kStyleNewGroup)) {
        style |= WS_GROUP;
    }
    const std::uint32_t border = Has(control, kStyleNoBorder) ? 0 : WS_BORDER;
    const std::uint32_t editAlign = Has(control, kStyleCenterText) ? ES_CENTER : ES_LEFT;
    switch (control.kind) {
    case ControlKind::PushButton: return {kButtonAtom, style | BS_PUSHBUTTON | WS_TABSTOP};
    case ControlKind::DefPushButton: return {kButtonAtom, style | BS_DEFPUSHBUTTON | WS_TABSTOP};
    case ControlKind::DisplayField:
        return {kEditAtom, style | editAlign | ES_AUTOHSCROLL | ES_READONLY | border | WS_TABSTOP};
    case ControlKind::EditField: return {kEditAtom, style | editAlign | ES_AUTOHSCROLL | border | WS_TABSTOP};
    case ControlKind::CheckBox: return {kButtonAtom, style | BS_AUTOCHECKBOX | WS_TABSTOP};
    case ControlKind::GroupBox:
        return {kButtonAtom, style | BS_GROUPBOX | (Has(control, kStyleCenterText) ? BS_CENTER : 0u)};
    case ControlKind::StaticText:
        return {kStaticAtom, style | SS_LEFT | (Has(control, kStyleNoPrefix) ? SS_NOPREFIX : 0u)};
    case ControlKind::StaticIcon: return {kStaticAtom, style | SS_ICON};
    }
    return {kStaticAtom, style};
}

std::vector<std::uint32_t> BuildDialogTemplate(const DialogTemplate& dialogTemplate)
{
    if (dialogTemplate.controls.size() > std::numeric_limits<std::uint16_t>::max()) {
        return {};
    }
    const WindowStyles window = DialogWindowStyles(dialogTemplate);
    TemplateWriter out;
    out.Word(1);       // dlgVer
    out.Word(0xFFFF);  // signature: the extended template
    out.DWord(0);      // helpID
    out.DWord(window.exStyle);
    out.DWord(window.style);
    out.Word(static_cast<std::uint16_t>(dialogTemplate.controls.size()));
    Rect(out, dialogTemplate.rect);
    out.Word(0);  // no menu
    out.Word(0);  // the system's dialog class
    out.Text(dialogTemplate.caption);
    out.Word(static_cast<std::uint16_t>(dialogTemplate.font.pointSize));
    out.Word(FW_NORMAL);
    out.Byte(0);  // not italic
    out.Byte(DEFAULT_CHARSET);
    out.Text(dialogTemplate.font.face);

    for (const ControlTemplate& control : dialogTemplate.controls) {
        out.AlignToDWord();
        const ControlClass kind = ControlClassOf(control);
        out.DWord(0);  // helpID
        out.DWord(0);  // exStyle
        out.DWord(kind.style);
        Rect(out, control.rect);
        out.DWord(static_cast<std::uint32_t>(control.id));
        out.Ordinal(kind.atom);
        if (control.kind == ControlKind::StaticIcon) {
            out.Ordinal(static_cast<std::uint16_t>(control.iconId));
        } else {
            out.Text(control.caption);
        }
        out.Word(0);  // no creation data
    }
    return out.Finish();
}

} // namespace vexmoor::platform::win32
