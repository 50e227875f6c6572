// Text controls: value display, label and the text field edited in place.
#include "fxgui/ctextcontrols.h"

#include "fxgui/cbitmap.h"
#include "fxgui/cdrawcontext.h"
#include "fxgui/cframe.h"
#include "fxwindow/window.h"

#include <X11/keysym.h>

#include <cstdio>
#include <cstring>
#include <string>

bool gTextEditCanceled = false;
CTextEditField* gTextEditEventHandler = nullptr;

namespace
{

constexpr size_t kTextCapacity = 256; // 255 characters and the terminator

void copyText(char* destination, const char* source)
{
    std::snprintf(destination, kTextCapacity, "%s", source ? source : "");
}

#if !FX_GUI_LEGACY
bool isValidUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size())
    {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xc2 && c <= 0xdf)
            extra = 1;
        else if ((c & 0xf0) == 0xe0)
            extra = 2;
        else if (c >= 0xf0 && c <= 0xf4)
            extra = 3;
        else
            return false;
        if (extra >= s.size() - i)
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

std::string latin1ToUtf8(const std::string& s)
{
    std::string out;
    for (const char ch : s)
    {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
        {
            out += ch;
            continue;
        }
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    return out;
}
#endif

// The field's clipboard: the window layer has no system clipboard, so cut
// and copy keep the text for the process.
std::string& clipboard()
{
    static std::string text;
    return text;
}

} // namespace

//-----------------------------------------------------------------------------
// The single-line field shown over a CTextEdit while it is edited. It filters
// the frame's events: keys, and clicks inside the field, go to it; everything
// else goes on to the frame.
class CTextEditField : public CFrameEventFilter
{
public:
    CTextEditField(CTextEdit* owner, const CRect& frameRect, const char* text)
        : owner(owner), frameRect(frameRect)
    {
#if FX_GUI_LEGACY
        // Platform text, a byte a character.
        value = text;
#else
        // Unicode: a text that is not UTF-8 is read as Latin-1.
        value = text;
        if (!isValidUtf8(value))
            value = latin1ToUtf8(value);
#endif
        anchor = 0;
        caret = value.size();
    }

    const std::string& text() const
    {
        return value;
    }
    // Ends the edit as Return does.
    void end()
    {
        owner->bWasReturnPressed = true;
        owner->looseFocus(nullptr);
    }

    // The text as the control keeps it: UTF-8 of at most 254 bytes, cut at a
    // character boundary, or platform text of at most 255 bytes.
    std::string readBack() const
    {
#if FX_GUI_LEGACY
        return value.substr(0, 255);
#else
        size_t end = value.size() < 254 ? value.size() : 254;
        while (end > 0 && end < value.size() && isContinuation(end))
            --end;
        return value.substr(0, end);
#endif
    }

    // The field's rectangle within `controlRect` (the control's size in the
    // drawing context's coordinates).
    CRect fieldRect(const CRect& controlRect) const
    {
        CRect r = controlRect;
#if !FX_GUI_LEGACY
        // Centred on the font's height.
        const int32_t fontSize = gStandardFontSize[owner->getFont() % kNumStandardFonts];
        if (fontSize < r.height())
        {
            r.top = r.top + r.height() / 2 - fontSize / 2 + 1;
            r.bottom = r.top + fontSize;
        }
#endif
        return r;
    }

    void draw(CDrawContext* context, const CRect& controlRect)
    {
        const CRect r = fieldRect(controlRect);
        context->setFillColor(kWhiteCColor);
        context->fillRect(r);
        context->setFont(owner->getFont(), 0, 0);
        CRect savedClip;
        context->getClipRect(savedClip);
        CRect clip = r;
        clip.offset(context->offset.x, context->offset.y);
        CRect bounded = savedClip;
        bounded.offset(context->offset.x, context->offset.y);
        clip.bound(bounded);
        clip.offset(-context->offset.x, -context->offset.y);
        context->setClipRect(clip);

        const CCoord x0 = textStart(context, r);
        if (anchor != caret)
        {
            const size_t lo = anchor < caret ? anchor : caret;
            const size_t hi = anchor < caret ? caret : anchor;
            const CCoord a = x0 + widthOf(context, lo);
            const CCoord b = x0 + widthOf(context, hi);
            context->setFillColor(kSelectionColor);
            context->fillRect(CRect(a, r.top, b, r.bottom));
        }
        context->setFontColor(kBlackCColor);
        CRect textRect = r;
#if FX_GUI_LEGACY
        textRect.left = x0;
#else
        textRect.left = x0 - 1;
#endif
        textRect.right = textRect.left + context->getStringWidth(value.c_str()) + 2;
        context->drawString(value.c_str(), textRect, 0, kAlignLeft);
        if (anchor == caret)
        {
            const CCoord x = x0 + widthOf(context, caret);
            context->setFrameColor(kBlackCColor);
            context->setLineWidth(1);
            context->moveTo(CPoint(x, r.top + 1));
            context->lineTo(CPoint(x, r.bottom - 1));
        }
        context->setClipRect(savedClip);
    }

    // True when the event was the field's. Return, Enter, Escape and the
    // window losing activation close the field, which deletes it: nothing
    // here touches the field after that.
    bool filterEvent(const fxwin::Event& event) override
    {
        switch (event.type)
        {
        case fxwin::EventType::keyPress:
            handleKey(event);
            return true;
        case fxwin::EventType::keyRelease:
            return true;
        case fxwin::EventType::focusOut:
            // The window losing activation ends the edit as Return does.
            owner->bWasReturnPressed = true;
            owner->looseFocus(nullptr);
            return false;
        case fxwin::EventType::buttonPress:
        case fxwin::EventType::buttonRelease:
        case fxwin::EventType::motion:
        {
            const CRect r = fieldRect(frameRect);
            if (!r.pointInside(CPoint(event.x, event.y)))
                return false;
            if (event.type == fxwin::EventType::buttonPress && event.button == 1)
                placeCaret(event.x, (event.state & fxwin::kShift) != 0);
            return true;
        }
        default:
            return false;
        }
    }

    // Draws the field now, over the control.
    void redraw()
    {
        CFrame* frame = owner->getFrame();
        if (!frame)
            return;
        CDrawContext* context = frame->createDrawContext();
        draw(context, frameRect);
        context->synchronizeCGContext();
        context->forget();
    }

private:
    static constexpr CColor kSelectionColor = {170, 200, 255, 255};

    bool isContinuation(size_t i) const
    {
#if FX_GUI_LEGACY
        (void)i;
        return false;
#else
        return (static_cast<unsigned char>(value[i]) & 0xc0) == 0x80;
#endif
    }
    size_t previousBoundary(size_t i) const
    {
        if (i == 0)
            return 0;
        --i;
        while (i > 0 && isContinuation(i))
            --i;
        return i;
    }
    size_t nextBoundary(size_t i) const
    {
        if (i >= value.size())
            return value.size();
        ++i;
        while (i < value.size() && isContinuation(i))
            ++i;
        return i;
    }

    CCoord widthOf(CDrawContext* context, size_t bytes) const
    {
        return context->getStringWidth(value.substr(0, bytes).c_str());
    }
    CCoord textStart(CDrawContext* context, const CRect& r) const
    {
        const CCoord width = context->getStringWidth(value.c_str());
        switch (owner->getHoriAlign())
        {
        case kAlignLeft:
            return r.left + 1;
        case kAlignRight:
            return r.right - width - 1;
        default:
            return r.left + r.width() / 2 - width / 2;
        }
    }

    void placeCaret(int x, bool extend)
    {
        CFrame* frame = owner->getFrame();
        if (!frame)
            return;
        CDrawContext* context = frame->createDrawContext();
        context->setFont(owner->getFont(), 0, 0);
        const CRect r = fieldRect(frameRect);
        const CCoord x0 = textStart(context, r);
        size_t best = 0;
        CCoord bestDistance = -1;
        for (size_t i = 0;; i = nextBoundary(i))
        {
            const CCoord d = x0 + widthOf(context, i) - x;
            const CCoord distance = d < 0 ? -d : d;
            if (bestDistance < 0 || distance < bestDistance)
            {
                bestDistance = distance;
                best = i;
            }
            if (i >= value.size())
                break;
        }
        context->forget();
        caret = best;
        if (!extend)
            anchor = caret;
        redraw();
    }

    bool hasSelection() const
    {
        return anchor != caret;
    }
    void deleteSelection()
    {
        const size_t lo = anchor < caret ? anchor : caret;
        const size_t hi = anchor < caret ? caret : anchor;
        value.erase(lo, hi - lo);
        anchor = caret = lo;
    }
    void insert(const std::string& s)
    {
        if (hasSelection())
            deleteSelection();
        value.insert(caret, s);
        caret += s.size();
        anchor = caret;
    }
    std::string selection() const
    {
        const size_t lo = anchor < caret ? anchor : caret;
        const size_t hi = anchor < caret ? caret : anchor;
        return value.substr(lo, hi - lo);
    }

    void handleKey(const fxwin::Event& event)
    {
        const bool shift = (event.state & fxwin::kShift) != 0;
        const bool command = (event.state & (fxwin::kSuper | fxwin::kControl)) != 0;
        switch (event.keysym)
        {
        case XK_Return:
        case XK_KP_Enter:
            owner->bWasReturnPressed = true;
            owner->looseFocus(nullptr);
            return;
        case XK_Escape:
            gTextEditCanceled = true;
            owner->looseFocus(nullptr);
            return;
        case XK_BackSpace:
            if (!hasSelection())
                anchor = previousBoundary(caret);
            deleteSelection();
            break;
        case XK_Delete:
        case XK_KP_Delete:
            if (!hasSelection())
                anchor = nextBoundary(caret);
            deleteSelection();
            break;
        case XK_Left:
        case XK_KP_Left:
            caret = previousBoundary(caret);
            if (!shift)
                anchor = caret;
            break;
        case XK_Right:
        case XK_KP_Right:
            caret = nextBoundary(caret);
            if (!shift)
                anchor = caret;
            break;
        case XK_Home:
        case XK_KP_Home:
        case XK_Up:
            caret = 0;
            if (!shift)
                anchor = caret;
            break;
        case XK_End:
        case XK_KP_End:
        case XK_Down:
            caret = value.size();
            if (!shift)
                anchor = caret;
            break;
        default:
            if (command)
            {
                handleShortcut(event.keysym);
                break;
            }
            if (event.character >= 0x20 && event.character != 0x7f && event.character <= 0xff)
            {
                std::string typed(1, static_cast<char>(event.character));
#if !FX_GUI_LEGACY
                typed = latin1ToUtf8(typed);
#endif
                insert(typed);
            }
            break;
        }
        redraw();
    }

    void handleShortcut(uint32_t keysym)
    {
        switch (keysym)
        {
        case XK_a:
        case XK_A:
            anchor = 0;
            caret = value.size();
            break;
        case XK_c:
        case XK_C:
        case XK_x:
        case XK_X:
            if (!hasSelection())
                break;
            clipboard().clear();
            clipboard() = selection();
            if (keysym == XK_x || keysym == XK_X)
                deleteSelection();
            break;
        case XK_v:
        case XK_V:
            insert(clipboard());
            break;
        default:
            break;
        }
    }

    CTextEdit* owner;
    CRect frameRect; // the control's size in frame coordinates
    std::string value;
    size_t anchor = 0;
    size_t caret = 0;
};

//-----------------------------------------------------------------------------
// CParamDisplay

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, const int32_t style)
    : CControl(size, nullptr, 0, background), style(style)
{
    if (style & kStyleNoDraw)
        setDirty(false);
}

CParamDisplay::~CParamDisplay() = default;

void CParamDisplay::setStyle(int32_t val)
{
    if (style != val)
    {
        style = val;
        setDirty();
    }
}

void CParamDisplay::setFont(CFont val)
{
    if (fontID != val)
    {
        fontID = val;
        setDirty();
    }
}

void CParamDisplay::setTxtFace(CTxtFace val)
{
    if (txtFace != val)
    {
        txtFace = val;
        setDirty();
    }
}

void CParamDisplay::setHoriAlign(CHoriTxtAlign val)
{
    if (horiTxtAlign != val)
    {
        horiTxtAlign = val;
        setDirty();
    }
}

void CParamDisplay::setFontColor(CColor color)
{
    if (fontColor != color)
    {
        fontColor = color;
        setDirty();
    }
}

void CParamDisplay::setBackColor(CColor color)
{
    if (backColor != color)
    {
        backColor = color;
        setDirty();
    }
}

void CParamDisplay::setFrameColor(CColor color)
{
    if (frameColor != color)
    {
        frameColor = color;
        setDirty();
    }
}

void CParamDisplay::setShadowColor(CColor color)
{
    if (shadowColor != color)
    {
        shadowColor = color;
        setDirty();
    }
}

void CParamDisplay::setStringConvert(CParamDisplayConvert convert)
{
    stringConvert = convert;
}

void CParamDisplay::setStringConvert(CParamDisplayConvert2 convert, void* data)
{
    stringConvert2 = convert;
    userData = data;
}

void CParamDisplay::setString2FloatConvert(CParamDisplayString2Float convert)
{
    string2FloatConvert = convert;
}

bool CParamDisplay::convertValue(float val, char* text) const
{
    text[0] = 0;
    if (stringConvert2)
        stringConvert2(val, text, userData);
    else if (stringConvert)
        stringConvert(val, text);
    else
    {
        std::snprintf(text, kTextCapacity, "%2.2f", static_cast<double>(val));
        return false;
    }
    // A hook may fill the whole buffer.
    text[kTextCapacity - 1] = 0;
    return true;
}

void CParamDisplay::draw(CDrawContext* context)
{
    char text[kTextCapacity];
    convertValue(value, text);
    drawText(context, text);
}

void CParamDisplay::drawText(CDrawContext* context, char* text, CBitmap* newBackground)
{
    setDirty(false);
    if (style & kStyleNoDraw)
        return;

    CBitmap* background = newBackground ? newBackground : pBackground;
    if (background)
    {
        if (bTransparencyEnabled)
            background->drawTransparent(context, size, backOffset);
        else
            background->draw(context, size, backOffset);
    }
    else if (!bTransparencyEnabled)
    {
        context->setFillColor(backColor);
        context->fillRect(size);
        if (!(style & (kStyleNoFrame | kStyle3DIn | kStyle3DOut)))
        {
            context->setFrameColor(frameColor);
            context->drawRect(size);
        }
    }

    if (style & (kStyle3DIn | kStyle3DOut))
    {
        const bool in = (style & kStyle3DIn) != 0;
        context->setFrameColor(in ? backColor : frameColor);
        context->moveTo(CPoint(size.left, size.bottom));
        context->lineTo(CPoint(size.left, size.top));
        context->lineTo(CPoint(size.right + 1, size.top));
        context->setFrameColor(in ? frameColor : backColor);
        context->moveTo(CPoint(size.right, size.top + 1));
        context->lineTo(CPoint(size.right, size.bottom));
        context->lineTo(CPoint(size.left, size.bottom));
    }

    if ((style & kStyleNoText) || !text)
        return;

    CRect savedClip;
    context->getClipRect(savedClip);
    CRect clip = size;
    clip.bound(savedClip);
    context->setClipRect(clip);
    context->setFont(fontID, 0, txtFace);
    const auto opaque = static_cast<int16_t>(!bTextTransparencyEnabled);
    if (style & kStyleShadowText)
    {
        CRect shadow = size;
        shadow.offset(1, 1);
        context->setFontColor(shadowColor);
        context->drawString(text, shadow, opaque, horiTxtAlign);
    }
    context->setFontColor(fontColor);
    context->drawString(text, size, opaque, horiTxtAlign);
    context->setClipRect(savedClip);
}

bool CParamDisplay::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CParamDisplay") == 0 || CControl::isTypeOf(className);
}

//-----------------------------------------------------------------------------
// CTextLabel

CTextLabel::CTextLabel(const CRect& size, const char* txt, CBitmap* background, const int32_t style)
    : CParamDisplay(size, background, style)
{
    setText(txt);
}

CTextLabel::~CTextLabel()
{
    freeText();
}

void CTextLabel::freeText()
{
    delete[] text;
    text = nullptr;
}

void CTextLabel::setText(const char* txt)
{
    freeText();
    if (!txt)
        return;
    const size_t length = std::strlen(txt);
    text = new char[length + 1];
    std::memcpy(text, txt, length + 1);
}

void CTextLabel::draw(CDrawContext* context)
{
    drawText(context, text);
    setDirty(false);
}

bool CTextLabel::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CTextLabel") == 0 || CParamDisplay::isTypeOf(className);
}

//-----------------------------------------------------------------------------
// CTextEdit

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, int32_t tag, const char* txt,
                     CBitmap* background, const int32_t style)
    : CParamDisplay(size, background, style)
{
    this->listener = listener;
    this->tag = tag;
    copyText(text, txt);
    setWantsFocus(true);
}

CTextEdit::~CTextEdit()
{
    // Normally the frame has ended the edit when the control was removed.
    if (field)
        closeField(false);
}

void CTextEdit::setText(const char* txt)
{
    if (!txt)
    {
        if (text[0])
        {
            text[0] = 0;
            setDirty();
        }
        return;
    }
    if (std::strncmp(text, txt, kTextCapacity - 1) != 0)
    {
        copyText(text, txt);
        setDirty();
    }
}

void CTextEdit::getText(char* txt) const
{
    if (txt)
        copyText(txt, text);
}

void CTextEdit::setTextEditConvert(CTextEditConvert convert)
{
    textEditConvert = convert;
}

void CTextEdit::setTextEditConvert(CTextEditConvert2 convert, void* data)
{
    textEditConvert2 = convert;
    userData = data;
}

void CTextEdit::draw(CDrawContext* context)
{
    if (field)
    {
        field->draw(context, size);
        setDirty(false);
        return;
    }
    char display[kTextCapacity];
    if (textEditConvert2)
    {
        display[0] = 0;
        textEditConvert2(text, display, userData);
        display[kTextCapacity - 1] = 0;
    }
    else if (textEditConvert)
    {
        display[0] = 0;
        textEditConvert(text, display);
        display[kTextCapacity - 1] = 0;
    }
    else if (stringConvert2 || stringConvert)
    {
        convertValue(value, text);
        copyText(display, text);
    }
    else
        copyText(display, text);
    drawText(context, display);
    setDirty(false);
}

bool CTextEdit::isFrameFocus() const
{
    if (!pParentFrame)
        return false;
#if FX_GUI_LEGACY
    return pParentFrame->getEditView() == this;
#else
    return pParentFrame->getFocusView() == this;
#endif
}

void CTextEdit::clearFrameFocus()
{
#if FX_GUI_LEGACY
    pParentFrame->setEditView(nullptr);
#else
    pParentFrame->setFocusView(nullptr);
#endif
}

#if FX_GUI_LEGACY
void CTextEdit::mouse(CDrawContext* context, CPoint& where)
{
    (void)where;
    if (!bMouseEnabled)
        return;
    const int32_t buttons = context ? context->getMouseButtons() : 0;
#else
void CTextEdit::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    (void)where;
    if (!bMouseEnabled)
        return;
    if (buttons == -1)
        buttons = context ? context->getMouseButtons() : 0;
#endif
    if (listenerTookModifierClick(context, buttons))
        return;
    if (!(buttons & kButtonLeft))
        return;
    if (isFrameFocus())
        return;
    if ((style & kStyleDoubleClick) && !isDoubleClick())
        return;
    beginEdit();
    bGestureOpen = true;
    takeFocus(context);
}

void CTextEdit::takeFocus(CDrawContext* context)
{
    bWasReturnPressed = false;
    gTextEditCanceled = false;
    if (field || !pParentFrame)
        return;
    fxwin::Window* window = pParentFrame->getPlatformWindow();
    if (!window)
        return;

    // The control's size in window coordinates.
    CPoint origin(size.left, size.top);
    localToFrame(origin);
    if (context)
        origin.offset(context->offset.x, context->offset.y);
    CRect frameRect = size;
    frameRect.moveTo(origin.x, origin.y);

    // One edit at a time: an edit still open elsewhere ends first.
    if (gTextEditEventHandler)
        gTextEditEventHandler->end();

    copyText(textBeforeEdit, text);
    field = new CTextEditField(this, frameRect, text);
    gTextEditEventHandler = field;
    pParentFrame->setEventFilter(field);
    window->takeKeyboardFocus();
    field->redraw();
}

void CTextEdit::closeField(bool keepText)
{
    CTextEditField* const closing = field;
    field = nullptr;
    if (gTextEditEventHandler == closing)
        gTextEditEventHandler = nullptr;
    if (keepText)
        copyText(text, closing->readBack().c_str());
    if (pParentFrame && pParentFrame->getEventFilter() == closing)
        pParentFrame->setEventFilter(nullptr);
    delete closing;
#if !FX_GUI_LEGACY
    if (pParentFrame)
        pParentFrame->setCursor(kCursorDefault);
#endif
    setDirty();
}

void CTextEdit::looseFocus(CDrawContext* context)
{
    // The edit gesture ends once, whichever way the edit ends.
    if (bGestureOpen)
    {
        bGestureOpen = false;
        endEdit();
    }
    if (isFrameFocus())
    {
        // Clearing the focus calls this again, which closes the field.
        clearFrameFocus();
        return;
    }
    if (!field)
        return;

    closeField(!gTextEditCanceled);

    if (std::strcmp(text, textBeforeEdit) != 0 && listener)
    {
        if (context || !pParentFrame)
            listener->valueChanged(context, this);
        else
        {
            // A context placed at the parent container, as if the control
            // were drawn. The frame may hand out its current context, so the
            // offsets go back afterwards.
            CDrawContext* own = pParentFrame->createDrawContext();
            const CPoint savedOffset = own->getOffset();
            const CPoint savedWindowOffset = own->getWindowOffset();
            CPoint origin(0, 0);
            if (pParentView)
                pParentView->localToFrame(origin);
            own->setOffset(CPoint(savedOffset.x + origin.x, savedOffset.y + origin.y));
            own->setWindowOffset(
                CPoint(savedWindowOffset.x + origin.x, savedWindowOffset.y + origin.y));
            listener->valueChanged(own, this);
            own->setOffset(savedOffset);
            own->setWindowOffset(savedWindowOffset);
            own->forget();
        }
        doIdleStuff();
    }

    CView* receiver = pParentView ? pParentView : static_cast<CView*>(pParentFrame);
    if (receiver)
        receiver->notify(this, "LooseFocus");
}

bool CTextEdit::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CTextEdit") == 0 || CParamDisplay::isTypeOf(className);
}
