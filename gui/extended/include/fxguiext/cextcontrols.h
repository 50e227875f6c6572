// Small film-strip controls: a meter with a falling hold, a knob dragged in
// a straight line, a button cycling through states, a grid selector and a
// decimal number display.
#pragma once

#include "fxgui/cbuttons.h"
#include "fxgui/cknob.h"

#if FX_GUI_LEGACY
#error "The extended controls are built on the current toolkit build."
#endif

//-----------------------------------------------------------------------------
// A level meter on a vertical strip of frames as high as the control. Each
// of the two flags reserves one frame at the end of the strip, which the
// value does not reach. The last drawn value falls by 0.05 a redraw, so a
// falling meter keeps being redrawn.
class CMovieMeter : public CMovieBitmap
{
public:
    CMovieMeter(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                const CPoint& offset, bool firstFlag, bool secondFlag);
    ~CMovieMeter() override;

    void draw(CDrawContext* context) override;
    // Also while the hold is still falling towards the value.
    bool isDirty() const override;
    bool isTypeOf(const char* className) const override;

    virtual void setActive(bool state) { active = state; }
    bool isActive() const { return active; }

    // The strip frame the current value shows.
    int32_t frameIndex() const;
    int32_t getFrameCount() const { return frameCount; }
    int16_t getReservedFrames() const { return reservedFrames; }
    float getHold() const { return hold; }

protected:
    bool firstFlag;
    bool secondFlag;
    bool active = true;
    int32_t frameCount;
    CCoord frameHeight;
    int16_t reservedFrames;
    float decay = 0.05f;
    // The highest recent value, falling by `decay` a redraw. Kept apart from
    // the last drawn value, which every redraw through the frame resets.
    float hold = 0.f;
};

//-----------------------------------------------------------------------------
// A film-strip knob dragged in a straight line whatever the editor's knob
// mode: 200 pixels cover the range (200 x zoom factor with shift held), up
// for vertical knobs, right for horizontal ones.
class CLinearKnob : public CAnimKnob
{
public:
    CLinearKnob(const CRect& size, CControlListener* listener, int32_t tag, int32_t subPixmaps,
                CCoord heightOfOneImage, int32_t vertical, CBitmap* background,
                const CPoint& offset);
    ~CLinearKnob() override;

    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
    bool isTypeOf(const char* className) const override;

    bool isVertical() const { return vertical != 0; }

protected:
    int32_t vertical;
};

//-----------------------------------------------------------------------------
// A button that steps through `stateCount` states, one click each, showing
// the state's frame; the value is state / stateCount.
class CMultiButton : public CControl
{
public:
    CMultiButton(const CRect& size, CControlListener* listener, int32_t tag, int32_t stateCount,
                 CBitmap* background, const CPoint& offset);
    ~CMultiButton() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
    bool isTypeOf(const char* className) const override;

    int32_t getState() const { return state; }
    int32_t getStateCount() const { return stateCount; }

protected:
    CPoint offset;
    int32_t stateCount;
    int32_t state = 0;
    CCoord frameHeight;
    float valueStep;
};

//-----------------------------------------------------------------------------
// A grid of columns x rows positions over the control: `columns` across its
// width, `rows` down its height, numbered row by row from the top left. The
// value runs from 0 (first cell) to 1 (last cell) in equal steps; the strip
// holds one frame per position.
class CSelectorSwitch : public CControl
{
public:
    CSelectorSwitch(const CRect& size, CControlListener* listener, int32_t tag, int32_t columns,
                    int32_t rows, CBitmap* background, const CPoint& offset);
    ~CSelectorSwitch() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
    bool isTypeOf(const char* className) const override;

    int32_t getPositions() const { return positions; }
    // The value of the cell under `where` (parent coordinates), in 0..1.
    float valueAt(const CPoint& where) const;

protected:
    CPoint offset;
    int32_t columns;
    int32_t rows;
    int32_t positions;
    CCoord frameHeight;
};

//-----------------------------------------------------------------------------
// A number drawn from a strip of glyphs digitHeight high: digits 0 to 9 at
// indices 0 to 9, the decimal point at 10, plus at 11 and minus at 12. From
// the left edge: the sign (when shown), `digits` digits of the whole part,
// then, with fraction digits, the decimal point and the fraction digits.
class CDecimalDigit : public CControl
{
public:
    CDecimalDigit(const CRect& size, CControlListener* listener, int32_t tag, float initialValue,
                  int32_t digits, int32_t fractionDigits, CCoord digitWidth, CCoord digitHeight,
                  CBitmap* background);
    ~CDecimalDigit() override;

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* className) const override;

    virtual void setFracDigits(int32_t count);
    virtual void useSign(bool state);

    int32_t getFracDigits() const { return fractionDigits; }
    bool usesSign() const { return showSign; }

    enum
    {
        kPointGlyph = 10,
        kPlusGlyph = 11,
        kMinusGlyph = 12,
    };

protected:
    // The glyph at `index` of the strip, drawn `slot` glyph widths from the
    // left edge.
    void drawGlyph(CDrawContext* context, int32_t slot, int32_t index);

    CCoord digitWidth;
    CCoord digitHeight;
    int32_t digits;
    int32_t fractionDigits;
    bool showSign = true;
};
