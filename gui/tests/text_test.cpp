// Text controls: the value display's text and borders, labels, and editing a
// text in place with the field over the control.
#include "controls_helpers.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using controltest::Bench;
using guitest::pixelAt;

namespace
{

// Three distinct colours, so probes can tell the untouched canvas, the control's fill and its
// outline apart.
constexpr CColor kCanvas = {0, 90, 0, 255};
constexpr CColor kBack = {20, 30, 200, 255};
constexpr CColor kFrameColor = {250, 200, 10, 255};

// Draws `view` on an 80 x 40 canvas and returns the canvas pixels.
struct Canvas
{
    Canvas() : context(nullptr, 80, 40, kCanvas) {}
    explicit Canvas(CView& view) : Canvas() { view.draw(&context); }
    guitest::Pixel at(int x, int y) { return pixelAt(context.getSurface(), x, y); }
    bool is(int x, int y, CColor c) { return guitest::isColor(at(x, y), c.red, c.green, c.blue); }
    std::vector<unsigned char> pixels()
    {
        cairo_surface_t* s = context.getSurface();
        // Flushes cairo's pending drawing before the raw bytes are read.
        cairo_surface_flush(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        // Stride times all 40 rows covers the whole buffer, so two canvases compare byte for byte.
        return std::vector<unsigned char>(data, data + cairo_image_surface_get_stride(s) * 40);
    }
    int countNot(const CRect& r, CColor c)
    {
        return guitest::countDifferent(context.getSurface(), r, c.red, c.green, c.blue);
    }
    COffscreenContext context;
};

template <typename T> T& styled(T& view)
{
    // Every view is given the same colours, so its pixels can be compared with a label drawn the
    // same way.
    view.setBackColor(kBack);
    view.setFrameColor(kFrameColor);
    view.setFontColor(kWhiteCColor);
    return view;
}

const CRect kSize(10, 10, 60, 30);

std::vector<unsigned char> labelPixels(const char* text, int32_t style = 0)
{
    // Reference rendering: a plain label with the same size, style and colours, against which the
    // other controls' output is compared.
    CTextLabel label(kSize, text, nullptr, style);
    return Canvas(styled(label)).pixels();
}

void format(float value, char* text)
{
    // Writes "v" followed by the value times ten, truncated to an int; for example, 0.7 gives
    // "v7".
    std::snprintf(text, 256, "v%d", static_cast<int>(value * 10));
}
void formatWithData(float value, char* text, void* data)
{
    // The user data is read as a prefix string; with prefix "w", 0.7 gives "w7".
    std::snprintf(text, 256, "%s%d", static_cast<const char*>(data), static_cast<int>(value * 10));
}

TEST(ParamDisplayTest, ShowsTheValueWithTwoDecimalsOrThroughTheHooks)
{
    const struct
    {
        float value;
        const char* shown;
    } cases[] = {{0.5f, "0.50"}, {12.345f, "12.35"}, {-1.f, "-1.00"}};
    for (const auto& c : cases)
    {
        CParamDisplay display(kSize);
        display.setValue(c.value);
        EXPECT_EQ(Canvas(styled(display)).pixels(), labelPixels(c.shown)) << c.shown;
    }
    // Makes sure different texts really render differently, so the equality checks above mean
    // something.
    EXPECT_NE(labelPixels("0.50"), labelPixels("0.5"));

    CParamDisplay display(kSize);
    display.setValue(0.7f);
    display.setStringConvert(format);
    EXPECT_EQ(Canvas(styled(display)).pixels(), labelPixels("v7"));
    // The hook with user data wins over the plain one.
    char prefix[] = "w";
    display.setStringConvert(formatWithData, prefix);
    EXPECT_EQ(Canvas(styled(display)).pixels(), labelPixels("w7"));
}

TEST(ParamDisplayTest, StylesChooseWhatIsDrawn)
{
    {
        // No style: filled with the back colour, outlined in the frame colour.
        CParamDisplay plain(kSize);
        Canvas canvas(styled(plain));
        // The outline lies on the control's own top row (y 10) and left column (x 10), while the
        // row above it at y 9 is untouched.
        EXPECT_TRUE(canvas.is(30, 10, kFrameColor));
        EXPECT_TRUE(canvas.is(10, 20, kFrameColor));
        EXPECT_TRUE(canvas.is(12, 12, kBack));
        EXPECT_TRUE(canvas.is(30, 9, kCanvas));
    }
    {
        // Nothing at all, and nothing due.
        CParamDisplay hidden(kSize, nullptr, kStyleNoDraw);
        // A display with kStyleNoDraw is not dirty from the start.
        EXPECT_FALSE(hidden.isDirty());
        Canvas canvas(styled(hidden));
        EXPECT_EQ(canvas.countNot(CRect(0, 0, 80, 40), kCanvas), 0);
    }
    {
        // Background and frame only.
        CParamDisplay noText(kSize, nullptr, kStyleNoText);
        noText.setValue(0.5f);
        Canvas canvas(styled(noText));
        // The inside, one pixel in from each edge, is fully the back colour, so no text was drawn
        // even with a value set.
        EXPECT_EQ(canvas.countNot(CRect(11, 11, 59, 29), kBack), 0);
        EXPECT_TRUE(canvas.is(30, 10, kFrameColor));
        EXPECT_FALSE(noText.isDirty());
    }
    {
        CParamDisplay noFrame(kSize, nullptr, kStyleNoFrame);
        Canvas canvas(styled(noFrame));
        // Without a frame, the edge pixels are filled with the back colour instead.
        EXPECT_TRUE(canvas.is(30, 10, kBack));
        EXPECT_TRUE(canvas.is(10, 20, kBack));
    }
    {
        // Transparent: no fill and no outline without a bitmap.
        CParamDisplay transparent(kSize, nullptr, kStyleNoText);
        transparent.setTransparency(true);
        Canvas canvas(styled(transparent));
        // A transparent display with no text draws nothing at all.
        EXPECT_EQ(canvas.countNot(CRect(0, 0, 80, 40), kCanvas), 0);
    }
}

TEST(ParamDisplayTest, ThreeDBordersUseBackAndFrameColours)
{
    // The border runs on the left column and the row above the control
    // (top-left part), and on the column right of it and its bottom row.
    const struct
    {
        int32_t style;
        CColor topLeft, bottomRight;
    } cases[] = {
        {kStyle3DIn, kBack, kFrameColor},
        {kStyle3DOut, kFrameColor, kBack},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.style);
        CParamDisplay display(kSize, nullptr, c.style | kStyleNoText);
        Canvas canvas(styled(display));
        // Probes, in order: the control's left column, the row above it, the column right of it,
        // and its bottom row.
        EXPECT_TRUE(canvas.is(10, 20, c.topLeft));
        EXPECT_TRUE(canvas.is(30, 9, c.topLeft));
        EXPECT_TRUE(canvas.is(60, 20, c.bottomRight));
        EXPECT_TRUE(canvas.is(30, 29, c.bottomRight));
        // No plain outline on the top row.
        EXPECT_TRUE(canvas.is(30, 10, kBack));
    }
}

TEST(ParamDisplayTest, SettersMarkDirtyOnlyOnChange)
{
    CParamDisplay display(kSize);
    // Each setter below repeats the value a fresh display already has, so none of them marks it
    // dirty.
    display.setDirty(false);
    display.setFontColor(kWhiteCColor);
    display.setBackColor(kBlackCColor);
    display.setHoriAlign(kAlignCenter);
    display.setFont(kFontNormal);
    display.setStyle(0);
    EXPECT_FALSE(display.isDirty());
    // A shadow colour different from the current one does mark the display dirty.
    display.setShadowColor(kGreenCColor);
    EXPECT_TRUE(display.isDirty());
    display.setDirty(false);
    display.setHoriAlign(kAlignLeft);
    EXPECT_TRUE(display.isDirty());
    EXPECT_TRUE(display.isTypeOf("CParamDisplay"));
    EXPECT_TRUE(display.isTypeOf("CControl"));
}

TEST(ParamDisplayTest, ShadowTextIsDrawnUnderTheText)
{
    CTextLabel shadowed(kSize, "00", nullptr, kStyleShadowText);
    styled(shadowed).setShadowColor(kRedCColor);
    Canvas canvas(shadowed);
    EXPECT_GT(canvas.countNot(CRect(11, 11, 59, 29), kBack), 0);
    // The shadow must change the picture compared with the same text drawn without it.
    EXPECT_NE(canvas.pixels(), labelPixels("00"));
    // Reddish pixels show where the text does not cover its shadow.
    int red = 0;
    for (int y = 11; y < 29; ++y)
        for (int x = 11; x < 59; ++x)
        {
            const guitest::Pixel p = canvas.at(x, y);
            // Counts strong-red, low-blue pixels, which neither the white text nor the blue back
            // colour produces.
            red += p.r > 150 && p.b < 120;
        }
    EXPECT_GT(red, 0);
}

TEST(TextLabelTest, KeepsACopyAndDrawsOnlyTheBackgroundWithoutText)
{
    char source[] = "abc";
    CTextLabel label(kSize, source);
    // Changing the caller's buffer after construction leaves the label's text as it was, which
    // shows the label keeps its own copy.
    source[0] = 'x';
    EXPECT_STREQ(label.getText(), "abc");
    label.setText(nullptr);
    EXPECT_EQ(label.getText(), nullptr);
    // A null text draws exactly like a label with kStyleNoText: background and frame only.
    EXPECT_EQ(Canvas(styled(label)).pixels(), labelPixels("", kStyleNoText));
    EXPECT_EQ(labelPixels(nullptr), labelPixels("", kStyleNoText));
    EXPECT_NE(labelPixels("abc"), labelPixels(nullptr));
    label.setText("again");
    // freeText leaves the label with no text, the same as setting null.
    label.freeText();
    EXPECT_EQ(label.getText(), nullptr);
    EXPECT_TRUE(label.isTypeOf("CTextLabel"));
    EXPECT_TRUE(label.isTypeOf("CParamDisplay"));
}

//-----------------------------------------------------------------------------
// Editing

// Records the texts the listener is told about.
struct TextListener : CControlListener
{
    void valueChanged(CDrawContext* context, CControl* control) override
    {
        char text[256];
        // Reads the text through a 256-byte buffer, the size the other tests here also use for
        // getText.
        static_cast<CTextEdit*>(control)->getText(text);
        texts.push_back(text);
        // Records whether a draw context came with the call and, if so, its offset, so tests can
        // check where the control was placed.
        hadContext.push_back(context != nullptr);
        if (context)
            offsets.push_back(context->getOffset());
    }
    std::vector<std::string> texts;
    std::vector<bool> hadContext;
    std::vector<CPoint> offsets;
};

// A container that records the messages its children send.
struct Parent : CViewContainer
{
    explicit Parent(const CRect& size, CFrame* frame) : CViewContainer(size, frame) {}
    int32_t notify(CView* sender, const char* message) override
    {
        messages.push_back(message);
        (void)sender;
        // Records the message first, then passes it on, so the container still behaves as usual.
        return CViewContainer::notify(sender, message);
    }
    std::vector<std::string> messages;
};

// A frame holding a text edit at (20, 20, 120, 40) inside a container at
// (10, 10).
struct EditBench
{
    explicit EditBench(int32_t style = 0, const char* text = "old")
    {
        // The container sits at (10, 10), so the edit at (10, 10, 110, 30) inside it covers (20,
        // 20, 120, 40) in the window.
        parent = new Parent(CRect(10, 10, 190, 90), b.h.frame);
        b.h.frame->addView(parent);
        // Tag 7 is what makes the log read "begin7" and "end7".
        edit = new CTextEdit(CRect(10, 10, 110, 30), &listener, 7, text, nullptr, style);
        parent->addView(edit);
        // The window is shown and its events processed before a test starts, so clicks reach it
        // and a field can open.
        b.h.showWindow();
        b.h.window().processEvents(0);
    }
    // (70, 30) is near the middle of the edit in window coordinates.
    void click(CPoint at = CPoint(70, 30)) { b.h.click(at.x, at.y); }
    void type(const char* text)
    {
        for (const char* p = text; *p; ++p)
            b.h.key(static_cast<unsigned char>(*p), static_cast<unsigned char>(*p));
    }
    std::string text() const
    {
        char out[256];
        edit->getText(out);
        return out;
    }
    bool isFocus() const
    {
#if FX_GUI_LEGACY
        // The older build tracks the open edit through getEditView rather than the focus view.
        return b.h.frame->getEditView() == edit;
#else
        return b.h.frame->getFocusView() == edit;
#endif
    }

    // The listener outlives the frame, which ends an open edit as it goes.
    TextListener listener;
    Bench b;
    Parent* parent;
    CTextEdit* edit;
};

TEST(TextEditTest, ReturnKeepsTheTypedTextAndNotifiesOnce)
{
    for (const uint32_t enter : {XK_Return, XK_KP_Enter})
    {
        EditBench e;
        e.click();
        ASSERT_TRUE(e.edit->isEditing());
        EXPECT_TRUE(e.isFocus());
        // Opening the field starts a gesture for tag 7.
        EXPECT_EQ(e.b.log.joined(), "begin7");
        // The whole text is selected: typing replaces it.
        e.type("new");
        // The typed text lives in the field only; the control keeps "old" until the edit is ended.
        EXPECT_EQ(e.text(), "old");
        e.b.h.key(enter);
        EXPECT_FALSE(e.edit->isEditing());
        EXPECT_TRUE(e.edit->wasReturnPressed());
        EXPECT_EQ(e.text(), "new");
        EXPECT_EQ(e.listener.texts, std::vector<std::string>{"new"});
        EXPECT_EQ(e.listener.hadContext, std::vector<bool>{true});
        // Placed at the parent container.
        EXPECT_EQ(e.listener.offsets, std::vector<CPoint>{CPoint(10, 10)});
        EXPECT_EQ(e.b.log.joined(), "begin7 end7");
        EXPECT_FALSE(e.isFocus());
        // Losing focus is reported to the parent as "LooseFocus".
        EXPECT_EQ(e.parent->messages, std::vector<std::string>{"LooseFocus"});
        EXPECT_TRUE(e.edit->isDirty());
        // Ending the edit removes the frame's event filter, which is why later keys no longer
        // reach the field.
        EXPECT_EQ(e.b.h.frame->getEventFilter(), nullptr);
        // Keys go to the frame again.
        e.b.h.key('x', 'x');
        EXPECT_EQ(e.text(), "new");
    }
}

TEST(TextEditTest, EscapeKeepsTheOldTextAndTheNextEditIsNotCancelled)
{
    EditBench e;
    e.click();
    e.type("gone");
    e.b.h.key(XK_Escape);
    EXPECT_FALSE(e.edit->isEditing());
    // Escape sets the global gTextEditCanceled and ends the edit without telling the listener.
    EXPECT_TRUE(gTextEditCanceled);
    EXPECT_EQ(e.text(), "old");
    EXPECT_TRUE(e.listener.texts.empty());
    EXPECT_EQ(e.parent->messages, std::vector<std::string>{"LooseFocus"});
    EXPECT_EQ(e.b.log.joined(), "begin7 end7");

    e.click();
    // Opening the next edit clears the flag again, so a Return afterwards is reported normally.
    EXPECT_FALSE(gTextEditCanceled);
    e.type("kept");
    e.b.h.key(XK_Return);
    EXPECT_EQ(e.text(), "kept");
    EXPECT_EQ(e.listener.texts, std::vector<std::string>{"kept"});
}

TEST(TextEditTest, AnUnchangedTextIsNotReportedButFocusLossIs)
{
    EditBench e;
    e.click();
    e.b.h.key(XK_End);
    e.b.h.key(XK_Return);
    // Moving the cursor without changing the text gives no listener call, yet focus loss still
    // reaches the parent.
    EXPECT_TRUE(e.listener.texts.empty());
    EXPECT_EQ(e.parent->messages, std::vector<std::string>{"LooseFocus"});
}

TEST(TextEditTest, ClickingElsewhereOrLosingTheWindowEndsTheEditWithTheText)
{
    {
        EditBench e;
        e.click();
        e.type("ab");
        // A click outside the field commits the typed text, like Return.
        e.click(CPoint(150, 150));
        EXPECT_FALSE(e.edit->isEditing());
        EXPECT_EQ(e.listener.texts, std::vector<std::string>{"ab"});
    }
    {
        EditBench e;
        e.click();
        e.type("cd");
        fxwin::Event out;
        // A window focus-out event also commits the typed text.
        out.type = fxwin::EventType::focusOut;
        e.b.h.window().inject(out);
        e.b.h.window().processEvents(0);
        EXPECT_FALSE(e.edit->isEditing());
        EXPECT_EQ(e.listener.texts, std::vector<std::string>{"cd"});
    }
    {
        // A click inside the field stays with the field.
        EditBench e;
        e.click();
        // (30, 30) lies inside the field, so this click keeps the edit open, and only the later
        // Return reports.
        e.click(CPoint(30, 30));
        EXPECT_TRUE(e.edit->isEditing());
        e.type("z");
        e.b.h.key(XK_Return);
        EXPECT_EQ(e.listener.texts.size(), 1u);
    }
}

TEST(TextEditTest, DoubleClickStyleNeedsTwoClicksWithinTheInterval)
{
    EditBench e(kStyleDoubleClick);
    // The editor's tick count is set by hand. A second click 400 ticks after the first is too
    // late, while one 200 ticks after its predecessor opens the field.
    e.b.editor.ticks = 1000;
    e.click();
    EXPECT_FALSE(e.edit->isEditing());
    e.b.editor.ticks = 1400; // too late: this starts a new pair
    e.click();
    EXPECT_FALSE(e.edit->isEditing());
    e.b.editor.ticks = 1600;
    e.click();
    EXPECT_TRUE(e.edit->isEditing());
}

TEST(TextEditTest, FieldKeysAndShortcuts)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> keys; // keysym, modifiers
        const char* result;
    } cases[] = {
        {"left and backspace", {{XK_End, 0}, {XK_Left, 0}, {XK_BackSpace, 0}}, "od"},
        {"home and delete", {{XK_Home, 0}, {XK_Delete, 0}}, "ld"},
        {"shift-left selects", {{XK_End, 0}, {XK_Left, fxwin::kShift}, {'x', 0}}, "olx"},
        {"copy and paste",
         {{'a', fxwin::kControl}, {'c', fxwin::kControl}, {XK_End, 0}, {'v', fxwin::kControl}},
         "oldold"},
        {"cut", {{'x', fxwin::kControl}, {'v', fxwin::kControl}, {'v', fxwin::kControl}}, "oldold"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EditBench e;
        e.click();
        for (const auto& k : c.keys)
            e.b.h.key(k.first, k.second ? 0 : k.first, k.second);
        e.b.h.key(XK_Return);
        EXPECT_EQ(e.text(), c.result);
    }
}

TEST(TextEditTest, TextLimitsAndEncoding)
{
    {
        // 256 characters typed: cut to what the control keeps.
        EditBench e(0, std::string(255, 'a').c_str());
        // 255 characters are kept from the constructor.
        EXPECT_EQ(e.text().size(), 255u);
        e.click();
        e.b.h.key(XK_End);
        e.type("b");
        e.b.h.key(XK_Return);
#if FX_GUI_LEGACY
        // Neither build keeps the appended 'b'. The older build keeps all 255 'a's, while the
        // current one keeps 254.
        EXPECT_EQ(e.text(), std::string(255, 'a'));
#else
        EXPECT_EQ(e.text(), std::string(254, 'a'));
#endif
    }
    {
        // A Latin-1 key: UTF-8 in the current build, one byte in the older.
        EditBench e;
        e.click();
        e.b.h.key(XK_eacute, 0xe9);
        e.b.h.key(XK_Return);
#if FX_GUI_LEGACY
        EXPECT_EQ(e.text(), "\xe9");
#else
        EXPECT_EQ(e.text(), "\xc3\xa9");
#endif
    }
}

#if !FX_GUI_LEGACY
TEST(TextEditTest, WithoutAWindowNoFieldOpensAndFocusLossEndsTheGesture)
{
    controltest::Log log;
    // The frame gets no window here, only the logging editor.
    controltest::Editor editor(log);
    CFrame* frame = new CFrame(CRect(0, 0, 100, 100), nullptr, &editor);
    auto* edit = new CTextEdit(CRect(10, 10, 90, 30), nullptr, 2, "t");
    frame->addView(edit);
    CPoint where(20, 20);
    // The press starts a gesture and takes focus, but no field can open without a window.
    edit->mouse(nullptr, where, kButtonLeft);
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(log.joined(), "begin2");
    EXPECT_EQ(frame->getFocusView(), edit);
    frame->setFocusView(nullptr);
    // Clearing the focus view ends the gesture.
    EXPECT_EQ(log.joined(), "begin2 end2");
    // The gesture ends once.
    edit->looseFocus();
    // A second looseFocus does not end the gesture twice.
    EXPECT_EQ(log.joined(), "begin2 end2");
    // Releasing the frame also releases the edit it holds.
    frame->forget();
}
#endif

TEST(TextEditTest, SetTextCopiesAndMarksDirtyOnChange)
{
    CTextEdit edit(kSize, nullptr, 0, nullptr);
    char out[256];
    edit.getText(out);
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(edit.wantsFocus());
    edit.setDirty(false);
    // Setting null on an already empty text is not a change, so the control stays clean.
    edit.setText(nullptr);
    EXPECT_FALSE(edit.isDirty());
    edit.setText("a");
    EXPECT_TRUE(edit.isDirty());
    edit.setDirty(false);
    edit.setText("a");
    EXPECT_FALSE(edit.isDirty());
    // Null after "a" is a change. The text then reads back as empty, not null.
    edit.setText(nullptr);
    EXPECT_TRUE(edit.isDirty());
    edit.getText(out);
    EXPECT_STREQ(out, "");
    edit.setText(std::string(300, 'q').c_str());
    edit.getText(out);
    // A 300-character text is cut to 255.
    EXPECT_EQ(std::strlen(out), 255u);
    EXPECT_TRUE(edit.isTypeOf("CTextEdit"));
}

TEST(TextEditTest, DrawsTheConvertedTextAndTheFieldWhileEditing)
{
    {
        CTextEdit edit(kSize, nullptr, 0, "raw");
        EXPECT_EQ(Canvas(styled(edit)).pixels(), labelPixels("raw"));
        // The convert hook rewrites the text only for display; here "raw" is drawn as "<raw>".
        edit.setTextEditConvert([](char* in, char* out) { std::snprintf(out, 256, "<%s>", in); });
        EXPECT_EQ(Canvas(styled(edit)).pixels(), labelPixels("<raw>"));
    }
    {
        // A value hook replaces the text.
        CTextEdit edit(kSize, nullptr, 0, "raw");
        // Once a value hook is set, setValue replaces the stored text itself, so getText also
        // returns "v3".
        edit.setStringConvert(format);
        edit.setValue(0.3f);
        EXPECT_EQ(Canvas(styled(edit)).pixels(), labelPixels("v3"));
        char out[256];
        edit.getText(out);
        EXPECT_STREQ(out, "v3");
    }
    {
        EditBench e;
        styled(*e.edit);
        e.b.h.frame->idle();
        cairo_surface_t* s = e.b.h.surface();
        // (118, 35) lies inside the control, near its right edge, in window coordinates.
        EXPECT_TRUE(guitest::isColor(pixelAt(s, 118, 35), kBack.red, kBack.green, kBack.blue));
        e.click();
        // The field covers the control while it is open.
        EXPECT_TRUE(guitest::isColor(pixelAt(s, 118, 35), 255, 255, 255));
        e.b.h.key(XK_Escape);
        e.b.h.frame->idle();
        // After Escape and an idle pass, the control's own fill shows again where the field was.
        EXPECT_TRUE(guitest::isColor(pixelAt(s, 118, 35), kBack.red, kBack.green, kBack.blue));
    }
}

// The field opened over a text edit sits on the font's height, centred in the
// control: top = top + height/2 - size/2 + 1, bottom = top + size, with the
// font's default size (the control is 20 pixels high, at y 20 in the window).
// The older build covers the whole control.
TEST(TextEditTest, FieldIsCentredVerticallyOnTheFont)
{
    struct Case
    {
        CFont font;
        int top, bottom; // rows the field covers, in the window
    };
    // Worked numbers: a 12-point font gives 20 + 10 - 6 + 1 = 25 and 25 + 12 = 37. 10 points give
    // 26..36 and 18 points give 22..40.
    const Case cases[] = {
        {kFontSmall, 26, 36},   // 10 points
        {kFontNormal, 25, 37},  // 12 points
        {kFontVeryBig, 22, 40}, // 18 points
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "font " << c.font);
        EditBench e;
        styled(*e.edit);
        e.edit->setFont(c.font);
        e.b.h.frame->idle();
        e.click();
        cairo_surface_t* s = e.b.h.surface();
        // The older build's field covers the whole control, rows 20 to 40.
        const int top = FX_GUI_LEGACY ? 20 : c.top;
        const int bottom = FX_GUI_LEGACY ? 40 : c.bottom;
        // Scans rows 15..44 in column 118. A row must be white exactly when it lies in the
        // half-open range from top to bottom.
        for (int y = 15; y < 45; ++y)
        {
            const bool white = guitest::isColor(pixelAt(s, 118, y), 255, 255, 255);
            EXPECT_EQ(white, y >= top && y < bottom) << "row " << y;
        }
        // Closes the field so each case ends without an open edit.
        e.b.h.key(XK_Escape);
    }
}

} // namespace
