// Text controls: a value shown as text, a fixed label, and a text field
// edited in place.
#pragma once

#include "fxgui/ccontrol.h"

// Style bits of the text controls (and of the option menu, which draws its
// entry the same way).
enum
{
    kStyleShadowText = 0x4,
    kStyle3DIn = 0x80,
    kStyle3DOut = 0x100,
    kStyleNoText = 0x800,
    kStyleNoDraw = 0x1000,
    kStyleDoubleClick = 0x2000, // a text field starts editing on a double click
    kStyleNoFrame = 0x4000,
};

// Hooks that turn a value into its display text (at most 255 characters
// into a 256-byte buffer), and display text back into a value.
using CParamDisplayConvert = void (*)(float value, char* string);
using CParamDisplayConvert2 = void (*)(float value, char* string, void* userData);
using CParamDisplayString2Float = bool (*)(char* string, float& output);
// Hooks that turn a text field's text into the text it shows.
using CTextEditConvert = void (*)(char* input, char* string);
using CTextEditConvert2 = void (*)(char* input, char* string, void* userData);

//-----------------------------------------------------------------------------
// Shows the value as text: by default with two decimals.
class CParamDisplay : public CControl
{
public:
    CParamDisplay(const CRect& size, CBitmap* background = nullptr, const int32_t style = 0);
    ~CParamDisplay() override;

    virtual void setFont(CFont fontID);
    virtual CFont getFont() const { return fontID; }
    virtual void setFontColor(CColor color);
    virtual CColor getFontColor() const { return fontColor; }
    virtual void setBackColor(CColor color);
    virtual CColor getBackColor() const { return backColor; }
    virtual void setFrameColor(CColor color);
    virtual CColor getFrameColor() const { return frameColor; }
    virtual void setShadowColor(CColor color);
    virtual CColor getShadowColor() const { return shadowColor; }
    virtual void setHoriAlign(CHoriTxtAlign align);
    virtual CHoriTxtAlign getHoriAlign() const { return horiTxtAlign; }
    virtual void setStringConvert(CParamDisplayConvert convert);
    virtual void setStringConvert(CParamDisplayConvert2 convert, void* userData);
    virtual void setString2FloatConvert(CParamDisplayString2Float convert);
    virtual void setStyle(int32_t val);
    virtual int32_t getStyle() const { return style; }
    virtual void setTxtFace(CTxtFace val);
    virtual CTxtFace getTxtFace() const { return txtFace; }
    // Passed on (inverted) as the opaque flag of the text drawing.
    virtual void setTextTransparency(bool val) { bTextTransparencyEnabled = val; }
    virtual bool getTextTransparency() const { return bTextTransparencyEnabled; }

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* className) const override;

protected:
    // Background (`newBackground`, else the control's own), frame or 3-D
    // border, then `text` with its optional shadow; ends not dirty.
    void drawText(CDrawContext* context, char* text, CBitmap* newBackground = nullptr);
    // The display text of `val` from the hooks, or "%2.2f"; false when
    // neither hook is set and the default format was used.
    bool convertValue(float val, char* text) const;

    CParamDisplayConvert stringConvert = nullptr;
    CParamDisplayConvert2 stringConvert2 = nullptr;
    CParamDisplayString2Float string2FloatConvert = nullptr;
    void* userData = nullptr;
    CHoriTxtAlign horiTxtAlign = kAlignCenter;
    int32_t style;
    CFont fontID = kFontNormal;
    CTxtFace txtFace = kNormalFace;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    CColor shadowColor = kRedCColor;
    bool bTextTransparencyEnabled = true;
};

//-----------------------------------------------------------------------------
// A fixed text.
class CTextLabel : public CParamDisplay
{
public:
    CTextLabel(const CRect& size, const char* txt = nullptr, CBitmap* background = nullptr,
               const int32_t style = 0);
    ~CTextLabel() override;

    // Keeps a copy of `txt`; null keeps none.
    virtual void setText(const char* txt);
    virtual const char* getText() const { return text; }

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* className) const override;

    // Drops the copy: the label then shows no text.
    void freeText();

protected:
    char* text = nullptr;
};

//-----------------------------------------------------------------------------
class CTextEditField;

// True when the current edit was ended with Escape.
extern bool gTextEditCanceled;
// The key and mouse handler of the edit in progress (one at a time).
extern CTextEditField* gTextEditEventHandler;

// A text that the user edits in place: a click (or a double click with
// kStyleDoubleClick) opens a single-line field over the control; Return or
// Enter keeps the typed text, Escape the old one.
class CTextEdit : public CParamDisplay
{
public:
    CTextEdit(const CRect& size, CControlListener* listener, int32_t tag, const char* txt = nullptr,
              CBitmap* background = nullptr, const int32_t style = 0);
    ~CTextEdit() override;

    // At most 255 characters are kept; null empties the text.
    virtual void setText(const char* txt);
    // Copies the text into `txt` (256 bytes).
    virtual void getText(char* txt) const;
    virtual void setTextEditConvert(CTextEditConvert convert);
    virtual void setTextEditConvert(CTextEditConvert2 convert, void* userData);

    void draw(CDrawContext* context) override;
#if FX_GUI_LEGACY
    void mouse(CDrawContext* context, CPoint& where) override;
#else
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
#endif
    void takeFocus(CDrawContext* context = nullptr) override;
    void looseFocus(CDrawContext* context = nullptr) override;
    bool isTypeOf(const char* className) const override;

    // True while the field is open.
    bool isEditing() const
    {
        return field != nullptr;
    }
    // True when the last edit ended with Return or Enter.
    bool wasReturnPressed() const
    {
        return bWasReturnPressed;
    }

protected:
    friend class CTextEditField;
    // Tears the field down; keeps its text unless the edit was cancelled.
    void closeField(bool keepText);
    bool isFrameFocus() const;
    void clearFrameFocus();

    char text[256] = {};
    char textBeforeEdit[256] = {};
    CTextEditConvert textEditConvert = nullptr;
    CTextEditConvert2 textEditConvert2 = nullptr;
    CTextEditField* field = nullptr;
    bool bWasReturnPressed = false;
    bool bGestureOpen = false;
};
