// The option menu, its drawing scheme, and the file selector of the older
// build.
#pragma once

#include "fxgui/ctextcontrols.h"

#include <string>
#include <vector>

// Option menu style bits, besides those of CParamDisplay.
enum
{
    kMultipleCheckStyle = 0x1, // each entry has its own check mark; choosing toggles it
    kNoTextStyle = 0x800,
    kPopupStyle = 0x200, // the menu opens at the control's top instead of below it
    kCheckStyle = 0x400, // the current entry shows a check mark
};

// Item states passed to COptionMenuScheme::drawItem.
enum
{
    kChecked = 0x01,
    kDisabled = 0x02,
    kSelected = 0x04,
};

//-----------------------------------------------------------------------------
// How an open menu draws its items.
class COptionMenuScheme : public CReferenceCounter
{
public:
    COptionMenuScheme();
    ~COptionMenuScheme() override;

    COptionMenuScheme* remember() override
    {
        CReferenceCounter::remember();
        return this;
    }

    // The item's width and height for `text` (a display text: no menu
    // syntax prefix; a tab starts the right-aligned shortcut).
    virtual void getItemSize(const char* text, CDrawContext* context, CPoint& size);
    virtual void drawItemBack(CDrawContext* context, const CRect& rect, bool hilite);
    virtual void drawItem(const char* text, int32_t itemId, int32_t state, CDrawContext* context,
                          const CRect& rect);

    void setColors(CColor back, CColor select, CColor text, CColor htext, CColor dtext)
    {
        backgroundColor = back;
        selectionColor = select;
        textColor = text;
        hiliteTextColor = htext;
        disableTextColor = dtext;
    }
    void setFont(CFont fontId) { font = fontId; }
    CFont getFont() const { return font; }

protected:
    CColor backgroundColor = kGreyCColor;
    CColor selectionColor = kBlueCColor;
    CColor textColor = kBlackCColor;
    CColor hiliteTextColor = kWhiteCColor;
    CColor disableTextColor = kWhiteCColor;
    CFont font = kFontSmall;
};

// The scheme every option menu without its own uses; none by default.
extern COptionMenuScheme* gOptionMenuScheme;

//-----------------------------------------------------------------------------
// A pop-up menu of text entries; the closed menu shows the current entry.
//
// Entry syntax: "-" is a separator, "-M" + title a submenu (the next one
// added with addEntry(submenu, title)), "-G" + text a disabled item, "-T" +
// text a section title. A tab starts a shortcut description ("Ctrl+Shift+S").
class COptionMenu : public CParamDisplay
{
public:
    COptionMenu(const CRect& size, CControlListener* listener, int32_t tag,
                CBitmap* background = nullptr, CBitmap* bgWhenClick = nullptr,
                const int32_t style = 0);
    ~COptionMenu() override;

    static constexpr int32_t kMaxEntries = 1024;

    // Appends, or inserts at `index`; false beyond kMaxEntries.
    virtual bool addEntry(const char* txt, int32_t index = -1);
    virtual bool addEntry(COptionMenu* subMenu, const char* txt);
    virtual int32_t getCurrent(char* txt = nullptr, bool countSeparator = true) const;
    virtual bool setCurrent(int32_t index, bool countSeparator = true);
    virtual bool getEntry(int32_t index, char* txt) const;
    virtual bool setEntry(int32_t index, const char* txt);
    virtual bool removeEntry(int32_t index);
    virtual bool removeAllEntry();
    virtual int32_t getNbEntries() const { return static_cast<int32_t>(entries.size()); }
    virtual int32_t getIndex(const char* txt) const;
    virtual bool checkEntry(int32_t index, bool state);
    virtual bool checkEntryAlone(int32_t index);
    virtual bool isCheckEntry(int32_t index) const;
    virtual void setNbItemsPerColumn(int32_t val) { nbItemsPerColumn = val; }
    virtual int32_t getNbItemsPerColumn() const { return nbItemsPerColumn; }
    // 0, or 2, 3, 4: the entries are stored with a number of that width.
    virtual void setPrefixNumbers(int32_t val);
    virtual COptionMenu* getSubMenu(int32_t idx) const;
    virtual COptionMenuScheme* getScheme() const { return scheme; }
    virtual void setScheme(COptionMenuScheme* newScheme);
    // How a shortcut description after a tab shows in the open menu:
    // "Ctrl+Shift+S" gives the shift and command glyphs and S.
    static std::string shortcutText(const char* description);
    // The entry and menu (this one or a submenu) of the last choice.
    virtual int32_t getLastResult() const { return lastResult; }
    virtual COptionMenu* getLastItemMenu(int32_t& idxInMenu) const;

    void setValue(float val) override;
    void draw(CDrawContext* context) override;
#if FX_GUI_LEGACY
    void mouse(CDrawContext* context, CPoint& where) override;
#else
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
#endif
    void takeFocus(CDrawContext* context = nullptr) override;
    void looseFocus(CDrawContext* context = nullptr) override;
    bool isTypeOf(const char* className) const override;

    int32_t getLastButton() const
    {
        return lastButton;
    }
    CBitmap* getBgWhenClick() const
    {
        return bgWhenClick;
    }
    // True while the menu is open.
    bool isOpen() const
    {
        return platformMenu != nullptr;
    }
    // The scheme an open menu draws with: its own, the global one, or the
    // built-in one.
    COptionMenuScheme* drawingScheme() const;

protected:
    friend class COptionMenuPopup;
    // The entry index of the `index`-th entry, counting separators and
    // titles or not; -1 when there is none.
    int32_t indexFromCount(int32_t index, bool countSeparator) const;
    // `txt` numbered as the entry at `position`.
    std::string numbered(const char* format, const char* txt, int32_t position) const;

    std::vector<std::string> entries;
    std::vector<bool> checks;
    std::vector<COptionMenu*> subMenus;
    int32_t currentIndex = -1;
    int32_t lastButton = 0;
    int32_t prefixNumbers = 0;
    CBitmap* bgWhenClick;
    COptionMenuScheme* scheme = nullptr;
    int32_t lastResult = -1;
    COptionMenu* lastMenu = nullptr;
    int32_t nbItemsPerColumn = -1;
    class COptionMenuPopup* platformMenu = nullptr;
};

#if FX_GUI_LEGACY
//-----------------------------------------------------------------------------
struct VstFileSelect;

// What a file selector needs of the effect it belongs to. The effect
// implements it; the request's fields are read through it, since only the
// effect side knows the request record.
class CFileSelectorEffect
{
public:
    virtual ~CFileSelectorEffect() = default;
    // The host's answer to a capability ("openFileSelector", ...): true when
    // it can.
    virtual bool canHostDo(const char* capability) = 0;
    virtual bool openFileSelector(VstFileSelect* request) = 0;
    virtual bool closeFileSelector(VstFileSelect* request) = 0;
    // The request's command (0 load, 1 save, 2 load several, 3 directory)
    // and the number of paths the host returned in it.
    virtual int32_t getFileSelectCommand(const VstFileSelect* request) = 0;
    virtual int32_t getReturnedPathCount(const VstFileSelect* request) = 0;
};

// Chooses files through the host's file selector. This platform has no file
// dialog of its own: a request the host cannot serve, and every save
// request, chooses nothing.
class CFileSelector
{
public:
    explicit CFileSelector(CFileSelectorEffect* effect) : effect(effect) {}
    // Hands the paths of a served request back to the host.
    virtual ~CFileSelector();
    CFileSelector(const CFileSelector&) = delete;
    CFileSelector& operator=(const CFileSelector&) = delete;

    // The number of paths chosen; 0 when cancelled or not served.
    virtual int32_t run(VstFileSelect* request);

protected:
    CFileSelectorEffect* effect;
    VstFileSelect* vstFileSelect = nullptr; // served by the host, to be closed
};
#endif
