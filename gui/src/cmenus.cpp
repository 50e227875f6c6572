// The option menu: its entry list, the closed menu's text, and the menu that
// opens over the frame on a click; the drawing scheme; the file selector of
// the older build.
#include "fxgui/cmenus.h"

#include "fxgui/cbitmap.h"
#include "fxgui/cdrawcontext.h"
#include "fxgui/cframe.h"
#include "fxwindow/window.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

COptionMenuScheme* gOptionMenuScheme = nullptr;

namespace
{

constexpr size_t kEntryCapacity = 256; // 255 characters and the terminator

std::string clipped(const char* text)
{
    std::string s = text ? text : "";
    if (s.size() > kEntryCapacity - 1)
        s.resize(kEntryCapacity - 1);
    return s;
}

void copyOut(char* destination, const std::string& text)
{
    if (destination)
        std::snprintf(destination, kEntryCapacity, "%s", text.c_str());
}

bool startsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

bool isSeparatorOrTitle(const std::string& s)
{
    return s == "-" || startsWith(s, "-T");
}

// The number formats of the prefix widths 2, 3 and 4, null for none.
const char* numberFormat(int32_t prefixNumbers, bool submenu)
{
    switch (prefixNumbers)
    {
    case 2:
        return submenu ? "-M%1d %s" : "%1d %s";
    case 3:
        return submenu ? "-M%02d %s" : "%02d %s";
    case 4:
        return submenu ? "-M%03d %s" : "%03d %s";
    default:
        return nullptr;
    }
}

} // namespace

//-----------------------------------------------------------------------------
// COptionMenuScheme

COptionMenuScheme::COptionMenuScheme() = default;
COptionMenuScheme::~COptionMenuScheme() = default;

namespace
{

constexpr CCoord kItemTextInset = 18;
constexpr CCoord kShortcutWidth = 50;
constexpr CCoord kSeparatorHeight = 6;

// The text before the tab and the shortcut after it.
void splitShortcut(const char* text, std::string& label, std::string& shortcut)
{
    const std::string s = text ? text : "";
    const size_t tab = s.find('\t');
    label = s.substr(0, tab);
    shortcut = tab == std::string::npos ? "" : s.substr(tab + 1);
}

} // namespace

void COptionMenuScheme::getItemSize(const char* text, CDrawContext* context, CPoint& size)
{
    if (text && std::strcmp(text, "-") == 0)
    {
        size(kItemTextInset, kSeparatorHeight);
        return;
    }
    std::string label, shortcut;
    splitShortcut(text, label, shortcut);
    context->setFont(font, 0, 0);
    CCoord width = kItemTextInset + context->getStringWidth(label.c_str()) + 10;
    if (!shortcut.empty())
        width += kShortcutWidth;
    size(width, gStandardFontSize[font < kNumStandardFonts ? font : 0] + 6);
}

void COptionMenuScheme::drawItemBack(CDrawContext* context, const CRect& rect, bool hilite)
{
    context->setFillColor(hilite ? selectionColor : backgroundColor);
    context->fillRect(rect);
}

void COptionMenuScheme::drawItem(const char* text, int32_t itemId, int32_t state,
                                 CDrawContext* context, const CRect& rect)
{
    (void)itemId;
    if (text && std::strcmp(text, "-") == 0)
    {
        // A groove across the item: a dark line over a light one.
        const CCoord middle = rect.top + rect.height() / 2;
        context->setLineWidth(1);
        context->setFrameColor(CColor{80, 80, 80, 255});
        context->moveTo(CPoint(rect.left + 2, middle));
        context->lineTo(CPoint(rect.right - 2, middle));
        context->setFrameColor(kWhiteCColor);
        context->moveTo(CPoint(rect.left + 2, middle + 1));
        context->lineTo(CPoint(rect.right - 2, middle + 1));
        return;
    }
    CColor color = textColor;
    if (state & kDisabled)
        color = disableTextColor;
    else if (state & kSelected)
        color = hiliteTextColor;
    if (state & kChecked)
    {
        context->setFillColor(color);
        context->fillEllipse(CRect(rect.left + 6, rect.top + 4, rect.left + 14, rect.top + 12));
    }
    std::string label, shortcut;
    splitShortcut(text, label, shortcut);
    context->setFont(font, 0, 0);
    context->setFontColor(color);
    CRect textRect = rect;
    textRect.left += kItemTextInset;
    context->drawString(label.c_str(), textRect, 0, kAlignLeft);
    if (!shortcut.empty())
    {
        CRect shortcutRect = rect;
        shortcutRect.left = rect.right - kShortcutWidth;
        shortcutRect.right -= 4;
        context->drawString(shortcut.c_str(), shortcutRect, 0, kAlignRight);
    }
}

//-----------------------------------------------------------------------------
// The open menu: a cascade of item lists drawn over the frame, run modally
// from the click that opened it. The window layer has no pop-up menus, so
// the toolkit draws them itself with the menu's scheme and sees the frame's
// events first while they are open.

namespace
{

enum class ItemKind
{
    normal,
    separator,
    submenu,
    disabled,
    title,
};

struct MenuItem
{
    std::string text; // as drawn: label, then a tab and the shortcut glyphs
    ItemKind kind = ItemKind::normal;
    int32_t index = 0; // entry index in its menu
    COptionMenu* submenu = nullptr;
    bool checked = false;
    CRect rect; // frame coordinates
};

struct MenuLevel
{
    COptionMenu* menu = nullptr;
    std::vector<MenuItem> items;
    CRect rect;
    int highlighted = -1;
};

bool isChoosable(const MenuItem& item)
{
    return item.kind == ItemKind::normal || item.kind == ItemKind::submenu;
}

} // namespace

class COptionMenuPopup : public CFrameEventFilter
{
public:
    COptionMenuPopup(COptionMenu* owner, CFrame* frame) : owner(owner), frame(frame) {}

    // Shows the menu below `control` (frame coordinates), or at its top, and
    // runs until the user chooses or cancels. True with a choice.
    bool run(const CRect& control, const CPoint& mouse);

    bool filterEvent(const fxwin::Event& event) override;

    COptionMenu* chosenMenu = nullptr;
    int32_t chosenIndex = -1;

private:
    MenuLevel build(COptionMenu* menu, CDrawContext* context) const;
    // Lays the items out in columns from `origin`.
    void place(MenuLevel& level, CPoint origin) const;
    // The frame's window stands for the screen.
    CRect screen() const
    {
        CRect r;
        frame->getViewSize(r);
        return CRect(0, 0, r.width(), r.height());
    }
    void openSubmenu(size_t levelIndex);
    void closeBelow(size_t levelIndex);
    // The level and item under `where`; false when none.
    bool itemAt(const CPoint& where, size_t& levelIndex, int& itemIndex) const;
    void moveHighlight(int step);
    void choose(size_t levelIndex, int itemIndex);
    void cancel() { done = true; }
    void drawAll();
    void restoreBelow(const CRect& rect);

    COptionMenu* owner;
    CFrame* frame;
    std::vector<MenuLevel> levels;
    CRect covered; // everything drawn over so far
    CPoint openedAt;
    bool moved = false;
    bool done = false;
    bool needsDraw = false;
};

MenuLevel COptionMenuPopup::build(COptionMenu* menu, CDrawContext* context) const
{
    MenuLevel level;
    level.menu = menu;
    COptionMenuScheme* scheme = menu->drawingScheme();
    const int32_t style = menu->getStyle();
    int32_t submenuCount = 0;
    char entry[kEntryCapacity];
    for (int32_t i = 0; i < menu->getNbEntries(); ++i)
    {
        menu->getEntry(i, entry);
        std::string text = entry;
        MenuItem item;
        item.index = i;
        if (text == "-")
            item.kind = ItemKind::separator;
        else if (startsWith(text, "-M"))
        {
            item.submenu = menu->getSubMenu(submenuCount++);
            item.kind = item.submenu ? ItemKind::submenu : ItemKind::disabled;
            text.erase(0, 2);
        }
        else if (startsWith(text, "-G"))
        {
            item.kind = ItemKind::disabled;
            text.erase(0, 2);
        }
        else if (startsWith(text, "-T"))
        {
            item.kind = ItemKind::title;
            text.erase(0, 2);
        }
        const size_t tab = text.find('\t');
        if (tab != std::string::npos)
            text = text.substr(0, tab) + "\t" +
                   COptionMenu::shortcutText(text.substr(tab + 1).c_str());
        if (item.kind == ItemKind::submenu)
            text += "\t\xe2\x96\xb8"; // a small right-pointing triangle
        item.text = text;
        item.checked = ((style & kMultipleCheckStyle) && menu->isCheckEntry(i)) ||
                       ((style & kCheckStyle) && i == menu->getCurrent());
        CPoint size;
        scheme->getItemSize(item.text.c_str(), context, size);
        item.rect(0, 0, size.x, size.y);
        level.items.push_back(item);
    }
    return level;
}

void COptionMenuPopup::place(MenuLevel& level, CPoint origin) const
{
    const int perColumn = level.menu->getNbItemsPerColumn() > 0
                              ? level.menu->getNbItemsPerColumn()
                              : static_cast<int>(level.items.size());
    CCoord x = origin.x, columnWidth = 0, y = origin.y, bottom = origin.y;
    size_t columnStart = 0;
    const auto finishColumn = [&](size_t end)
    {
        for (size_t k = columnStart; k < end; ++k)
            level.items[k].rect.right = level.items[k].rect.left + columnWidth;
        x += columnWidth;
        columnWidth = 0;
        columnStart = end;
        y = origin.y;
    };
    for (size_t i = 0; i < level.items.size(); ++i)
    {
        if (i > columnStart && static_cast<int>(i - columnStart) >= perColumn)
            finishColumn(i);
        MenuItem& item = level.items[i];
        const CCoord h = item.rect.height();
        columnWidth = std::max(columnWidth, item.rect.width());
        item.rect(x, y, x, y + h);
        y += h;
        bottom = std::max(bottom, y);
    }
    finishColumn(level.items.size());
    level.rect(origin.x, origin.y, x, bottom);
}

bool COptionMenuPopup::run(const CRect& control, const CPoint& mouse)
{
    fxwin::Window* window = frame->getPlatformWindow();
    if (!window)
        return false;
    {
        CDrawContext* context = frame->createDrawContext();
        levels.push_back(build(owner, context));
        context->forget();
    }
    MenuLevel& top = levels.front();
    place(top, CPoint(0, 0));
    const CRect bounds = screen();
    const CCoord width = top.rect.width(), height = top.rect.height();
    CPoint origin(control.left, (owner->getStyle() & kPopupStyle) ? control.top : control.bottom);
    if (height > bounds.height())
    {
        // Taller than the screen: the current entry opens under the mouse.
        const int current = owner->getCurrent();
        const CCoord itemTop = current >= 0 && current < static_cast<int>(top.items.size())
                                   ? top.items[current].rect.top
                                   : 0;
        origin.y = mouse.y - itemTop - (current >= 0 ? top.items[current].rect.height() / 2 : 0);
    }
    else if (origin.y + height > bounds.bottom)
        origin.y = std::max<CCoord>(bounds.top, bounds.bottom - height);
    if (origin.x + width > bounds.right)
        origin.x = std::max<CCoord>(bounds.left, bounds.right - width);
    place(top, origin);
    openedAt = mouse;

    CFrameEventFilter* previous = frame->getEventFilter();
    frame->setEventFilter(this);
    drawAll();
    while (!done && frame->isOpen())
    {
        const int handled = window->processEvents(window->isHeadless() ? 0.0 : 0.05);
        if (needsDraw && !done)
            drawAll();
        // Nobody can answer an offscreen window's menu once its queue is empty.
        if (handled == 0 && window->isHeadless())
            cancel();
    }
    frame->setEventFilter(previous);
    restoreBelow(covered);
    return chosenMenu != nullptr;
}

bool COptionMenuPopup::itemAt(const CPoint& where, size_t& levelIndex, int& itemIndex) const
{
    for (size_t l = levels.size(); l-- > 0;)
    {
        const MenuLevel& level = levels[l];
        if (!level.rect.pointInside(where))
            continue;
        for (size_t i = 0; i < level.items.size(); ++i)
        {
            if (level.items[i].rect.pointInside(where))
            {
                levelIndex = l;
                itemIndex = static_cast<int>(i);
                return true;
            }
        }
        levelIndex = l;
        itemIndex = -1;
        return true;
    }
    return false;
}

void COptionMenuPopup::closeBelow(size_t levelIndex)
{
    if (levels.size() <= levelIndex + 1)
        return;
    CRect gone = levels[levelIndex + 1].rect;
    for (size_t l = levelIndex + 2; l < levels.size(); ++l)
    {
        const CRect& r = levels[l].rect;
        gone(std::min(gone.left, r.left), std::min(gone.top, r.top), std::max(gone.right, r.right),
             std::max(gone.bottom, r.bottom));
    }
    levels.resize(levelIndex + 1);
    restoreBelow(gone);
    needsDraw = true;
}

void COptionMenuPopup::openSubmenu(size_t levelIndex)
{
    MenuLevel& parent = levels[levelIndex];
    if (parent.highlighted < 0)
        return;
    const MenuItem& item = parent.items[static_cast<size_t>(parent.highlighted)];
    if (item.kind != ItemKind::submenu)
        return;
    if (levels.size() > levelIndex + 1 && levels[levelIndex + 1].menu == item.submenu)
        return;
    closeBelow(levelIndex);
    // A submenu that is open further up the cascade would loop.
    for (const MenuLevel& open : levels)
        if (open.menu == item.submenu)
            return;
    CDrawContext* context = frame->createDrawContext();
    MenuLevel child = build(item.submenu, context);
    context->forget();
    if (child.items.empty())
        return;
    place(child, CPoint(0, 0));
    const CRect bounds = screen();
    CPoint origin(parent.rect.right, item.rect.top);
    if (origin.x + child.rect.width() > bounds.right)
        origin.x = std::max<CCoord>(bounds.left, parent.rect.left - child.rect.width());
    if (origin.y + child.rect.height() > bounds.bottom)
        origin.y = std::max<CCoord>(bounds.top, bounds.bottom - child.rect.height());
    place(child, origin);
    levels.push_back(child);
    needsDraw = true;
}

void COptionMenuPopup::moveHighlight(int step)
{
    MenuLevel& level = levels.back();
    const int count = static_cast<int>(level.items.size());
    int i = level.highlighted;
    for (int tries = 0; tries < count; ++tries)
    {
        i = i < 0 ? (step > 0 ? 0 : count - 1) : (i + step + count) % count;
        if (isChoosable(level.items[static_cast<size_t>(i)]))
        {
            level.highlighted = i;
            needsDraw = true;
            return;
        }
    }
}

void COptionMenuPopup::choose(size_t levelIndex, int itemIndex)
{
    MenuLevel& level = levels[levelIndex];
    const MenuItem& item = level.items[static_cast<size_t>(itemIndex)];
    if (item.kind == ItemKind::submenu)
    {
        level.highlighted = itemIndex;
        openSubmenu(levelIndex);
        return;
    }
    if (item.kind != ItemKind::normal)
        return;
    chosenMenu = level.menu;
    chosenIndex = item.index;
    done = true;
}

bool COptionMenuPopup::filterEvent(const fxwin::Event& event)
{
    const CPoint where(event.x, event.y);
    switch (event.type)
    {
    case fxwin::EventType::motion:
    {
        if (where != openedAt)
            moved = true;
        size_t l = 0;
        int i = -1;
        if (!itemAt(where, l, i))
            return true;
        MenuLevel& level = levels[l];
        const int highlight = i >= 0 && isChoosable(level.items[static_cast<size_t>(i)]) ? i : -1;
        if (highlight != level.highlighted)
        {
            level.highlighted = highlight;
            needsDraw = true;
        }
        if (highlight >= 0 && level.items[static_cast<size_t>(highlight)].kind == ItemKind::submenu)
            openSubmenu(l);
        else
            closeBelow(l);
        return true;
    }
    case fxwin::EventType::buttonPress:
    {
        size_t l = 0;
        int i = -1;
        // A click outside the menus closes them and is used up.
        if (!itemAt(where, l, i))
            cancel();
        return true;
    }
    case fxwin::EventType::buttonRelease:
    {
        // The release of the click that opened the menu chooses only after
        // the mouse moved, so that press, drag and release picks an item.
        const bool counts = moved || where != openedAt;
        moved = true;
        size_t l = 0;
        int i = -1;
        if (counts && itemAt(where, l, i) && i >= 0)
            choose(l, i);
        return true;
    }
    case fxwin::EventType::keyPress:
        switch (event.keysym)
        {
        case XK_Escape:
            cancel();
            break;
        case XK_Up:
        case XK_KP_Up:
            moveHighlight(-1);
            break;
        case XK_Down:
        case XK_KP_Down:
            moveHighlight(1);
            break;
        case XK_Right:
        case XK_KP_Right:
            openSubmenu(levels.size() - 1);
            if (levels.back().highlighted < 0)
                moveHighlight(1);
            break;
        case XK_Left:
        case XK_KP_Left:
            if (levels.size() > 1)
                closeBelow(levels.size() - 2);
            break;
        case XK_Return:
        case XK_KP_Enter:
            if (levels.back().highlighted >= 0)
            {
                const size_t l = levels.size() - 1;
                choose(l, levels[l].highlighted);
                if (levels.size() > l + 1 && levels.back().highlighted < 0)
                    moveHighlight(1);
            }
            break;
        default:
            break;
        }
        return true;
    case fxwin::EventType::keyRelease:
    case fxwin::EventType::scroll:
    case fxwin::EventType::dragEnter:
    case fxwin::EventType::dragMove:
    case fxwin::EventType::dragLeave:
    case fxwin::EventType::drop:
        return true;
    case fxwin::EventType::expose:
        // The frame redraws the exposed part; the menus go on top again.
        needsDraw = true;
        return false;
    case fxwin::EventType::focusOut:
    case fxwin::EventType::close:
        cancel();
        return false;
    default:
        return false;
    }
}

void COptionMenuPopup::drawAll()
{
    needsDraw = false;
    CDrawContext* context = frame->createDrawContext();
    for (size_t l = 0; l < levels.size(); ++l)
    {
        const MenuLevel& level = levels[l];
        COptionMenuScheme* scheme = level.menu->drawingScheme();
        scheme->drawItemBack(context, level.rect, false);
        for (size_t i = 0; i < level.items.size(); ++i)
        {
            const MenuItem& item = level.items[i];
            const bool selected = static_cast<int>(i) == level.highlighted;
            int32_t state = 0;
            if (item.checked)
                state |= kChecked;
            if (item.kind == ItemKind::disabled || item.kind == ItemKind::title)
                state |= kDisabled;
            if (selected)
                state |= kSelected;
            scheme->drawItemBack(context, item.rect, selected);
            scheme->drawItem(item.kind == ItemKind::separator ? "-" : item.text.c_str(),
                             static_cast<int32_t>(i), state, context, item.rect);
        }
        context->setFrameColor(kBlackCColor);
        context->setLineWidth(1);
        context->drawRect(level.rect);
        const CRect& r = level.rect;
        covered = covered.isEmpty()
                      ? r
                      : CRect(std::min(covered.left, r.left), std::min(covered.top, r.top),
                              std::max(covered.right, r.right), std::max(covered.bottom, r.bottom));
    }
    context->synchronizeCGContext();
    context->forget();
    if (fxwin::Window* window = frame->getPlatformWindow())
        window->flush();
}

void COptionMenuPopup::restoreBelow(const CRect& rect)
{
    if (rect.isEmpty())
        return;
    CDrawContext* context = frame->createDrawContext();
    frame->drawRect(context, rect);
    context->synchronizeCGContext();
    context->forget();
    if (fxwin::Window* window = frame->getPlatformWindow())
        window->flush();
}

//-----------------------------------------------------------------------------
// COptionMenu

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, int32_t tag,
                         CBitmap* background, CBitmap* bgWhenClick, const int32_t style)
    : CParamDisplay(size, background, style), bgWhenClick(bgWhenClick)
{
    this->listener = listener;
    this->tag = tag;
    if (bgWhenClick)
        bgWhenClick->remember();
}

COptionMenu::~COptionMenu()
{
    removeAllEntry();
    if (bgWhenClick)
        bgWhenClick->forget();
    if (scheme)
        scheme->forget();
}

COptionMenuScheme* COptionMenu::drawingScheme() const
{
    if (scheme)
        return scheme;
    if (gOptionMenuScheme)
        return gOptionMenuScheme;
    static COptionMenuScheme builtIn;
    return &builtIn;
}

void COptionMenu::setScheme(COptionMenuScheme* newScheme)
{
    if (newScheme)
        newScheme->remember();
    if (scheme)
        scheme->forget();
    scheme = newScheme;
}

void COptionMenu::setPrefixNumbers(int32_t val)
{
    if (val >= 2 && val <= 4)
        prefixNumbers = val;
    else
        prefixNumbers = 0;
}

std::string COptionMenu::numbered(const char* format, const char* txt, int32_t position) const
{
    const std::string text = clipped(txt);
    if (!format)
        return text;
    char out[kEntryCapacity];
    std::snprintf(out, sizeof out, format, static_cast<int>(position) + 1, text.c_str());
    return out;
}

bool COptionMenu::addEntry(const char* txt, int32_t index)
{
    if (getNbEntries() >= kMaxEntries)
        return false;
    const bool append = index < 0 || index >= getNbEntries();
    const std::string text =
        numbered(numberFormat(prefixNumbers, false), txt, append ? getNbEntries() : index);
    if (append)
    {
        entries.push_back(text);
        checks.push_back(false);
    }
    else
    {
        entries.insert(entries.begin() + index, text);
        checks.insert(checks.begin() + index, false);
        if (currentIndex >= index)
            ++currentIndex;
    }
    if (currentIndex < 0)
        currentIndex = 0;
    return true;
}

bool COptionMenu::addEntry(COptionMenu* subMenu, const char* txt)
{
    if (!subMenu || getNbEntries() >= kMaxEntries)
        return false;
    const char* format = numberFormat(prefixNumbers, true);
    entries.push_back(format ? numbered(format, txt, getNbEntries()) : "-M" + clipped(txt));
    if (entries.back().size() > kEntryCapacity - 1)
        entries.back().resize(kEntryCapacity - 1);
    checks.push_back(false);
    subMenus.push_back(subMenu);
    subMenu->remember();
    if (currentIndex < 0)
        currentIndex = 0;
    return true;
}

int32_t COptionMenu::indexFromCount(int32_t index, bool countSeparator) const
{
    if (index < 0)
        return -1;
    if (countSeparator)
        return index < getNbEntries() ? index : -1;
    int32_t counted = 0;
    for (int32_t i = 0; i < getNbEntries(); ++i)
    {
        if (isSeparatorOrTitle(entries[static_cast<size_t>(i)]))
            continue;
        if (counted++ == index)
            return i;
    }
    return -1;
}

int32_t COptionMenu::getCurrent(char* txt, bool countSeparator) const
{
    if (currentIndex < 0 || currentIndex >= getNbEntries())
    {
        copyOut(txt, "");
        return -1;
    }
    copyOut(txt, entries[static_cast<size_t>(currentIndex)]);
    if (countSeparator)
        return currentIndex;
    int32_t counted = 0;
    for (int32_t i = 0; i < currentIndex; ++i)
        if (!isSeparatorOrTitle(entries[static_cast<size_t>(i)]))
            ++counted;
    return counted;
}

bool COptionMenu::setCurrent(int32_t index, bool countSeparator)
{
    const int32_t entry = indexFromCount(index, countSeparator);
    if (entry < 0)
        return false;
    currentIndex = entry;
    if (style & kMultipleCheckStyle)
        checks[static_cast<size_t>(entry)] = !checks[static_cast<size_t>(entry)];
    value = static_cast<float>(entry);
    setDirty();
    return true;
}

bool COptionMenu::getEntry(int32_t index, char* txt) const
{
    if (index < 0 || index >= getNbEntries())
    {
        copyOut(txt, "");
        return false;
    }
    copyOut(txt, entries[static_cast<size_t>(index)]);
    return true;
}

bool COptionMenu::setEntry(int32_t index, const char* txt)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    entries[static_cast<size_t>(index)] = clipped(txt);
    setDirty();
    return true;
}

bool COptionMenu::removeEntry(int32_t index)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    // A submenu entry takes its submenu with it, so that the later submenu
    // entries keep theirs.
    if (startsWith(entries[static_cast<size_t>(index)], "-M"))
    {
        size_t submenu = 0;
        for (int32_t i = 0; i < index; ++i)
            if (startsWith(entries[static_cast<size_t>(i)], "-M"))
                ++submenu;
        if (submenu < subMenus.size())
        {
            subMenus[submenu]->forget();
            subMenus.erase(subMenus.begin() + static_cast<std::ptrdiff_t>(submenu));
        }
    }
    entries.erase(entries.begin() + index);
    checks.erase(checks.begin() + index);
    if (currentIndex > index || currentIndex >= getNbEntries())
        --currentIndex;
    setDirty();
    return true;
}

bool COptionMenu::removeAllEntry()
{
    entries.clear();
    checks.clear();
    for (COptionMenu* submenu : subMenus)
        submenu->forget();
    subMenus.clear();
    currentIndex = -1;
    lastMenu = nullptr;
    lastResult = -1;
    return true;
}

int32_t COptionMenu::getIndex(const char* txt) const
{
    if (!txt)
        return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == txt)
            return static_cast<int32_t>(i);
    return -1;
}

bool COptionMenu::checkEntry(int32_t index, bool state)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    checks[static_cast<size_t>(index)] = state;
    return true;
}

bool COptionMenu::checkEntryAlone(int32_t index)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    std::fill(checks.begin(), checks.end(), false);
    checks[static_cast<size_t>(index)] = true;
    return true;
}

bool COptionMenu::isCheckEntry(int32_t index) const
{
    return index >= 0 && index < getNbEntries() && checks[static_cast<size_t>(index)];
}

COptionMenu* COptionMenu::getSubMenu(int32_t idx) const
{
    if (idx < 0 || idx >= static_cast<int32_t>(subMenus.size()))
        return nullptr;
    return subMenus[static_cast<size_t>(idx)];
}

COptionMenu* COptionMenu::getLastItemMenu(int32_t& idxInMenu) const
{
    idxInMenu = lastMenu ? lastResult : -1;
    return lastMenu;
}

void COptionMenu::setValue(float val)
{
    // NaN and values out of the int range fail the test below.
    if (!(val >= 0.f && val < static_cast<float>(getNbEntries())))
        return;
    const auto index = static_cast<int32_t>(val);
    currentIndex = index;
    if (style & kMultipleCheckStyle)
        checks[static_cast<size_t>(index)] = !checks[static_cast<size_t>(index)];
    value = val;
    setDirty();
}

void COptionMenu::draw(CDrawContext* context)
{
    if (currentIndex < 0 || currentIndex >= getNbEntries())
    {
        drawText(context, nullptr);
        return;
    }
    const std::string& entry = entries[static_cast<size_t>(currentIndex)];
    // The number prefix shows in the open menu only.
    const size_t skip = std::min(entry.size(), static_cast<size_t>(prefixNumbers));
    std::string shown = entry.substr(skip);
    drawText(context, shown.data());
}

#if FX_GUI_LEGACY
void COptionMenu::mouse(CDrawContext* context, CPoint& where)
{
    (void)where;
    if (!bMouseEnabled || !pParentFrame || !context)
        return;
    const int32_t buttons = context->getMouseButtons();
#else
void COptionMenu::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    (void)where;
    if (!bMouseEnabled || !pParentFrame || !context)
        return;
    if (buttons == -1)
        buttons = context->getMouseButtons();
#endif
    lastButton = buttons;
    if (listenerTookModifierClick(context, buttons))
        return;
    if (!(buttons & (kButtonLeft | kButtonRight | kModControl)))
        return;
    if (bgWhenClick)
    {
        std::string shown;
        if (currentIndex >= 0 && currentIndex < getNbEntries())
        {
            const std::string& entry = entries[static_cast<size_t>(currentIndex)];
            shown = entry.substr(std::min(entry.size(), static_cast<size_t>(prefixNumbers)));
        }
        // The click's context is the frame's; the control draws in its
        // parent's coordinates.
        const CPoint savedOffset = context->getOffset();
        CPoint parentOrigin(0, 0);
        if (pParentView)
            pParentView->localToFrame(parentOrigin);
        context->setOffset(CPoint(savedOffset.x + parentOrigin.x, savedOffset.y + parentOrigin.y));
        drawText(context, currentIndex >= 0 ? shown.data() : nullptr, bgWhenClick);
        context->setOffset(savedOffset);
    }
    beginEdit();
    takeFocus(context);
}

void COptionMenu::takeFocus(CDrawContext* context)
{
    if (getNbEntries() == 0 || !pParentFrame)
    {
        endEdit();
        return;
    }
    // The control's size in frame coordinates.
    CPoint origin(size.left, size.top);
    localToFrame(origin);
    CRect control = size;
    control.moveTo(origin.x, origin.y);
    CPoint mouse;
    pParentFrame->getCurrentLocation(mouse);

    COptionMenuPopup popup(this, pParentFrame);
    platformMenu = &popup;
    const bool chosen = popup.run(control, mouse);
    platformMenu = nullptr;
    if (chosen)
    {
        lastMenu = popup.chosenMenu;
        lastResult = popup.chosenIndex;
        popup.chosenMenu->setValue(static_cast<float>(popup.chosenIndex));
        if (listener)
            listener->valueChanged(context, popup.chosenMenu);
    }
    setDirty();
    redraw();
    endEdit();
}

void COptionMenu::looseFocus(CDrawContext* context)
{
    (void)context;
    platformMenu = nullptr;
}

bool COptionMenu::isTypeOf(const char* className) const
{
    return std::strcmp(className, "COptionMenu") == 0 || CParamDisplay::isTypeOf(className);
}

std::string COptionMenu::shortcutText(const char* description)
{
    const std::string d = description ? description : "";
    if (d.empty())
        return "";
    const auto has = [&d](const char* word) { return d.find(word) != std::string::npos; };
    std::string out;
    // In the platform's order: control, option, shift, command.
    if (has("Apple"))
        out += "\xe2\x8c\x83"; // control
    if (has("Alt"))
        out += "\xe2\x8c\xa5"; // option
    if (has("Shift"))
        out += "\xe2\x87\xa7"; // shift
    if (has("Ctrl"))
        out += "\xe2\x8c\x98"; // command
    if (has("Del"))
        out += "\xe2\x8c\xab";
    else if (has("Left"))
        out += "\xe2\x86\x90";
    else if (has("Right"))
        out += "\xe2\x86\x92";
    else if (has("Up"))
        out += "\xe2\x86\x91";
    else if (has("Down"))
        out += "\xe2\x86\x93";
    else
        out += d.back();
    return out;
}

#if FX_GUI_LEGACY
//-----------------------------------------------------------------------------
// CFileSelector

namespace
{
constexpr int32_t kFileSelectSave = 1;
}

CFileSelector::~CFileSelector()
{
    if (vstFileSelect && effect)
        effect->closeFileSelector(vstFileSelect);
}

int32_t CFileSelector::run(VstFileSelect* request)
{
    if (!effect || !request)
        return 0;
    if (effect->getFileSelectCommand(request) == kFileSelectSave ||
        !effect->canHostDo("openFileSelector") || !effect->canHostDo("closeFileSelector"))
        return 0;
    if (vstFileSelect)
    {
        effect->closeFileSelector(vstFileSelect);
        vstFileSelect = nullptr;
    }
    if (!effect->openFileSelector(request))
        return 0;
    vstFileSelect = request;
    return effect->getReturnedPathCount(request);
}
#endif
