// The controls as a screen reader meets them: each shown by axhost.exe in a
// process of its own, read from this one through the accessibility API
// (AccessibleObjectFromWindow, AccessibleChildren, the IAccessible properties)
// with win events caught by an out-of-context hook while messages are pumped.
// The expected names are the design's captions, labels and tool tips.
#include "axhost.h"
#include "hosted_control.h"
#include "test_support.h"

#include "owners/com.h"

#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace simtest {
namespace {

using owners::ComPtr;

const IID& kIAccessible = __uuidof(IAccessible);

VARIANT ChildId(long id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// One object or simple child as the reader sees it.
struct Node {
    ComPtr<IAccessible> object;
    long child = CHILDID_SELF;
    std::wstring name, value, description, action;
    long role = 0, state = 0;
    RECT where{};  // screen
    HWND window = nullptr;  // the window the object answers for (a simple child's: its parent's)

    bool Visible() const { return !(state & STATE_SYSTEM_INVISIBLE); }
};

std::wstring Text(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*), IAccessible* a, long child) {
    owners::UniqueBstr text;
    BSTR raw = nullptr;
    if ((a->*get)(ChildId(child), &raw) == S_OK) text.reset(raw);
    return raw ? std::wstring(raw, SysStringLen(raw)) : std::wstring();
}

long Number(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*), IAccessible* a, long child) {
    owners::Variant v;
    if ((a->*get)(ChildId(child), v.put()) != S_OK || v.type() != VT_I4) return -1;
    return v->lVal;
}

Node Read(const ComPtr<IAccessible>& a, long child) {
    Node n;
    n.object = a;
    n.child = child;
    n.name = Text(&IAccessible::get_accName, a.get(), child);
    n.value = Text(&IAccessible::get_accValue, a.get(), child);
    n.description = Text(&IAccessible::get_accDescription, a.get(), child);
    n.action = Text(&IAccessible::get_accDefaultAction, a.get(), child);
    n.role = Number(&IAccessible::get_accRole, a.get(), child);
    n.state = Number(&IAccessible::get_accState, a.get(), child);
    long x = 0, y = 0, w = 0, h = 0;
    if (a->accLocation(&x, &y, &w, &h, ChildId(child)) == S_OK) n.where = RECT{x, y, x + w, y + h};
    WindowFromAccessibleObject(a.get(), &n.window);
    return n;
}

ComPtr<IAccessible> ObjectOf(HWND hwnd) {
    ComPtr<IAccessible> a;
    AccessibleObjectFromWindow(hwnd, OBJID_CLIENT, kIAccessible, a.putVoid());
    return a;
}

// The whole tree under an object, depth first, as AccessibleChildren hands it out.
void Walk(const ComPtr<IAccessible>& a, std::vector<Node>& out, int depth = 0) {
    out.push_back(Read(a, CHILDID_SELF));
    long count = 0;
    if (depth > 8 || a->get_accChildCount(&count) != S_OK || count <= 0) return;
    std::vector<owners::Variant> kids(static_cast<std::size_t>(count));
    LONG got = 0;
    AccessibleChildren(a.get(), 0, count, kids[0].get(), &got);
    for (LONG i = 0; i < got; ++i) {
        const owners::Variant& kid = kids[static_cast<std::size_t>(i)];
        if (kid.type() == VT_I4) {
            out.push_back(Read(a, kid->lVal));
        } else if (kid.type() == VT_DISPATCH && kid->pdispVal) {
            const auto child = ComPtr<IDispatch>(kid->pdispVal).query<IAccessible>(kIAccessible);
            if (child) Walk(child, out, depth + 1);
        }
    }
}

// Win events from other processes, caught out of context while this thread pumps.
struct Event {
    DWORD event;
    HWND hwnd;
    LONG object, child;
};
std::vector<Event>& Caught() {
    static std::vector<Event> events;
    return events;
}
void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
    Caught().push_back(Event{event, hwnd, object, child});
}

// A control in axhost.exe, and a reader hooked to the events of every other process.
class ScreenReader : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }

    void Open(const std::wstring& className) {
        PointerAway();
        const std::wstring title = className + L" read aloud";
        axhost_ = std::make_unique<Process>(L"\"" + WindowsPathFromEnv("AXHOST_EXE") + L"\" Simulation." + className +
                                            L" --title \"" + title + L"\"");
        ASSERT_TRUE(axhost_->Started());
        ASSERT_TRUE(Eventually([&] {
            frame_ = FindWindowW(nullptr, title.c_str());
            form = frame_ ? FindChildOfClass(frame_, L"SimulationFormControl") : nullptr;
            return form != nullptr;
        }, 20000));
        Pump(300);
        hook_ = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_VALUECHANGE, nullptr, OnEvent, 0, 0,
                                WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
        ASSERT_NE(hook_, nullptr);
        Caught().clear();
    }
    void TearDown() override { Close(); }
    void Close() {
        if (hook_) UnhookWinEvent(hook_);
        if (frame_) PostMessageW(frame_, WM_CLOSE, 0, 0);
        if (axhost_) axhost_->Wait(10000);
        hook_ = nullptr;
        frame_ = form = nullptr;
        axhost_.reset();
        Caught().clear();
    }

    std::vector<Node> Tree() {
        std::vector<Node> nodes;
        const ComPtr<IAccessible> top = ObjectOf(form);
        EXPECT_TRUE(top) << "no accessible object for the form";
        if (top) Walk(top, nodes);
        return nodes;
    }
    // The first node of that role and name in the tree.
    Node Find(long role, const std::wstring& name) {
        for (Node& n : Tree())
            if (n.role == role && n.name == name) return n;
        ADD_FAILURE() << "no node of role " << role << " named " << Narrow(name);
        return {};
    }
    // Waits for an event of that kind from `hwnd` (and child), pumping messages.
    bool WaitForEvent(DWORD event, HWND hwnd, LONG child = CHILDID_SELF, int ms = 3000) {
        return Eventually([&] {
            for (const Event& e : Caught())
                if (e.event == event && e.hwnd == hwnd && e.object == OBJID_CLIENT && e.child == child) return true;
            return false;
        }, ms);
    }
    static std::string Narrow(const std::wstring& text) {
        std::string out(text.size() * 3 + 1, '\0');
        out.resize(static_cast<std::size_t>(
            WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr)));
        if (!out.empty()) out.pop_back();
        return out;
    }

    HWND form = nullptr;

private:
    std::unique_ptr<Process> axhost_;
    HWND frame_ = nullptr;
    HWINEVENTHOOK hook_ = nullptr;
};

// What a reader must find in each control: role, the design's name, and the value
// (nullptr: any) as the control shows it.
struct Expected {
    const wchar_t* className;
    long role;
    const wchar_t* name;
    const wchar_t* value = nullptr;
};
const Expected kExpected[] = {
    // The form itself by its title label; frames and labels of ours by their captions.
    {L"Telescope", ROLE_SYSTEM_PANE, L"Τηλεσκόπιο"},
    {L"Telescope", ROLE_SYSTEM_GROUPING, L"Φακός αντικειμένου"},
    {L"Telescope", ROLE_SYSTEM_STATICTEXT, L"1/f = (n-1)(1/R1 - 1/R2)"},
    // Sliders by the caption of their frame or label, valued as their echo label shows it.
    {L"Telescope", ROLE_SYSTEM_SLIDER, L"Γωνία πηγής φωτός φ =", L"0"},
    {L"Telescope", ROLE_SYSTEM_SLIDER, L"Δείκτης διάθλασης n=", L"2"},
    {L"Telescope", ROLE_SYSTEM_SLIDER, L"Ακτίνα R =", L"120"},
    {L"Ramp", ROLE_SYSTEM_SLIDER, L"Αρχικό ύψος"},
    {L"Ramp", ROLE_SYSTEM_SLIDER, L"Κλίση 2ου κεκλιμένου επιπέδου"},
    {L"LongitudinalOscillation", ROLE_SYSTEM_SLIDER, L"Πλάτος         ="},
    {L"LongitudinalOscillation", ROLE_SYSTEM_SLIDER, L"Απόσταση     ="},
    {L"CombinationalPlanetarium", ROLE_SYSTEM_SLIDER, L"Κλίμακα χρόνου", L"20"},
    {L"CombinationalPlanetarium", ROLE_SYSTEM_SLIDER, L"Ταχ. περιστροφής Π1"},
    {L"Magnets", ROLE_SYSTEM_SLIDER, L"Μέγεθος μαγνητικής βελόνας", L"25"},
    {L"Pressure", ROLE_SYSTEM_SLIDER, L"Υγρά με διαφορετικό ειδικό βάρος", L"1"},
    // The transport picture buttons by their tool tips.
    {L"Ramp", ROLE_SYSTEM_PUSHBUTTON, L"Έναρξη"},
    {L"Ramp", ROLE_SYSTEM_PUSHBUTTON, L"Παύση"},
    {L"Ramp", ROLE_SYSTEM_PUSHBUTTON, L"Αρχικοποίηση"},
    {L"Newton1", ROLE_SYSTEM_PUSHBUTTON, L"Έναρξη"},
    // Canvases: a text alternative, and the running state (or the read-out) as value.
    {L"Ramp", ROLE_SYSTEM_GRAPHIC, L"Δύο κεκλιμένα επίπεδα", L"Σε παύση"},
    {L"Planetarium", ROLE_SYSTEM_GRAPHIC, L"Άποψη με κέντρο τον Ήλιο", L"Σε παύση"},
    {L"Planetarium", ROLE_SYSTEM_GRAPHIC, L"Άποψη με κέντρο τη Γη", L"Σε παύση"},
    {L"Newton1", ROLE_SYSTEM_GRAPHIC, L"Δορυφόρος γύρω από τη Γη", L"Σε παύση"},
    {L"Pressure", ROLE_SYSTEM_GRAPHIC, L"Σωλήνας του Τοριτσέλι", L"Ύψος στήλης: 135"},
    {L"Telescope", ROLE_SYSTEM_GRAPHIC, L"Τηλεσκόπιο με δύο φακούς"},
    // Windowless things on a canvas: sprites by their tool tips or names, the draggable objects.
    {L"Planetarium", ROLE_SYSTEM_GRAPHIC, L"Άρης"},
    {L"Newton1", ROLE_SYSTEM_GRAPHIC, L"Σελήνη"},
    {L"Ramp", ROLE_SYSTEM_GRAPHIC, L"Μπάλα"},
    {L"Telescope", ROLE_SYSTEM_GRAPHIC, L"Λάμπα"},
    {L"Telescope", ROLE_SYSTEM_GRAPHIC, L"Φακός παρατηρητή"},
    {L"Telescope", ROLE_SYSTEM_GRAPHIC, L"Μάτι"},
    {L"Magnets", ROLE_SYSTEM_GRAPHIC, L"Μαγνήτης 1", L"x = 100, y = 150, βόρειος πόλος αριστερά"},
    {L"Magnets", ROLE_SYSTEM_GRAPHIC, L"Μαγνήτης 2", L"x = 200, y = 50, βόρειος πόλος αριστερά"},
};

constexpr const wchar_t* kClasses[] = {L"Ramp", L"Planetarium", L"CombinationalPlanetarium", L"Newton1",
                                       L"Pressure", L"Telescope", L"Magnets", L"LongitudinalOscillation",
                                       L"TransversalOscillation"};

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Every visible widget of ours in each of the nine controls has a name and a place on
// the form, the names are the design's, and the values what the control shows.
TEST_F(ScreenReader, EveryControlNamesItsWidgetsAsTheDesignDoes) {
    for (const wchar_t* cls : kClasses) {
        SCOPED_TRACE(Narrow(cls));
        Open(cls);
        RECT formArea{};
        GetWindowRect(form, &formArea);
        const std::vector<Node> tree = Tree();
        ASSERT_GT(tree.size(), 8u);
        for (const Node& n : tree) {
            // The transport buttons' pointer catcher reaches past the form by design.
            if (!n.Visible() || n.role == ROLE_SYSTEM_WHITESPACE) continue;
            const bool ours = n.role == ROLE_SYSTEM_SLIDER || n.role == ROLE_SYSTEM_PUSHBUTTON ||
                              n.role == ROLE_SYSTEM_GRAPHIC || n.role == ROLE_SYSTEM_GROUPING;
            EXPECT_TRUE(!ours || !n.name.empty()) << "role " << n.role << " without a name";
            EXPECT_TRUE(Inside(n.where, formArea)) << Narrow(n.name) << " of role " << n.role << " at "
                                                   << n.where.left << "," << n.where.top << " lies outside the form";
            if (n.child == CHILDID_SELF) {
                RECT r{};
                GetWindowRect(n.window, &r);
                EXPECT_TRUE(EqualRect(&r, &n.where)) << Narrow(n.name);
            }
        }
        for (const Expected& e : kExpected) {
            if (std::wstring(e.className) != cls) continue;
            SCOPED_TRACE(Narrow(e.name));
            const auto it = std::find_if(tree.begin(), tree.end(),
                                         [&](const Node& n) { return n.role == e.role && n.name == e.name; });
            ASSERT_NE(it, tree.end());
            EXPECT_EQ(Narrow(it->value), e.value ? Narrow(e.value) : Narrow(it->value));
            EXPECT_TRUE(e.role != ROLE_SYSTEM_SLIDER || (it->state & STATE_SYSTEM_FOCUSABLE));
            EXPECT_EQ(Narrow(it->action), e.role == ROLE_SYSTEM_PUSHBUTTON ? "Πάτημα" : Narrow(it->action));
        }
        Close();
    }
}

// What a reader hears change when a pupil (or the reader itself) acts: each case acts
// on one control and waits for the win event of the widget that changed, then reads
// the widget again.
struct Change {
    const wchar_t* className;
    const char* what;
    long role;
    const wchar_t* name;    // the widget that changes
    DWORD event;
    std::function<void(const Node&)> act;  // given the widget as it was
    const wchar_t* valueAfter = nullptr;   // nullptr: any other value than before
    long stateAfter = 0;                   // state bits it has afterwards
};

POINT Middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

TEST_F(ScreenReader, ChangesRaiseTheirEventsAndReadBackAsShown) {
    const Change kChanges[] = {
        // (The first slider has the focus from the control's activation on: the second one.)
        {L"Ramp", "a click on the slider's track moves it a large step and focuses it", ROLE_SYSTEM_SLIDER,
         L"Κλίση 2ου κεκλιμένου επιπέδου", EVENT_OBJECT_VALUECHANGE,
         [](const Node& slider) { MouseClick(POINT{slider.where.left + 4, Middle(slider.where).y}); }, nullptr,
         STATE_SYSTEM_FOCUSED},
        {L"Ramp", "the reader's default action on Run starts the simulation", ROLE_SYSTEM_GRAPHIC,
         L"Δύο κεκλιμένα επίπεδα", EVENT_OBJECT_VALUECHANGE,
         [this](const Node&) {
             const Node run = Find(ROLE_SYSTEM_PUSHBUTTON, L"Έναρξη");
             ASSERT_EQ(run.object->accDoDefaultAction(ChildId(CHILDID_SELF)), S_OK);
         },
         L"Σε εξέλιξη"},
        {L"Ramp", "a click on Pause leaves it pressed until the pointer moves", ROLE_SYSTEM_PUSHBUTTON, L"Παύση",
         EVENT_OBJECT_STATECHANGE,
         [](const Node& pause) {
             // Posted, so no move of the pointer follows the press.
             PostMessageW(pause.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
             PostMessageW(pause.window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
         },
         nullptr, STATE_SYSTEM_PRESSED},
        {L"Pressure", "choosing mercury lowers the column", ROLE_SYSTEM_GRAPHIC, L"Σωλήνας του Τοριτσέλι",
         EVENT_OBJECT_VALUECHANGE,
         [this](const Node&) {
             std::vector<Node> tree = Tree();
             const auto mercury = std::find_if(tree.begin(), tree.end(), [](const Node& n) { return n.name == L"Υδράργυρος"; });
             ASSERT_NE(mercury, tree.end());
             MouseClick(Middle(mercury->where));
         },
         L"Ύψος στήλης: 10"},
        {L"Telescope", "dragging the lamp moves it", ROLE_SYSTEM_GRAPHIC, L"Λάμπα", EVENT_OBJECT_VALUECHANGE,
         [](const Node& lamp) {
             const POINT from = Middle(lamp.where);
             MouseTo(from);
             LeftButton(true);
             Pump(50);
             MouseTo(POINT{from.x + 30, from.y + 20});
             LeftButton(false);
             Pump(50);
         }},
        {L"Magnets", "a right click reverses a magnet", ROLE_SYSTEM_GRAPHIC, L"Μαγνήτης 2", EVENT_OBJECT_VALUECHANGE,
         [](const Node& magnet) {
             MouseTo(Middle(magnet.where));
             RightButton(true);
             Pump(50);
             RightButton(false);
         },
         L"x = 200, y = 50, βόρειος πόλος δεξιά"},
    };
    for (const Change& c : kChanges) {
        SCOPED_TRACE(c.what);
        Open(c.className);
        const Node before = Find(c.role, c.name);
        ASSERT_TRUE(before.object);
        c.act(before);
        EXPECT_TRUE(WaitForEvent(c.event, before.window, before.child));
        const Node after = Read(before.object, before.child);
        if (c.valueAfter) {
            EXPECT_EQ(Narrow(after.value), Narrow(c.valueAfter));
        } else if (c.event == EVENT_OBJECT_VALUECHANGE) {
            EXPECT_NE(Narrow(after.value), Narrow(before.value));
        }
        EXPECT_EQ(after.state & c.stateAfter, c.stateAfter) << std::hex << after.state;
        if (c.stateAfter & STATE_SYSTEM_FOCUSED) {
            // The system tells the reader of the focus it gave the window; the form says where it is.
            EXPECT_TRUE(WaitForEvent(EVENT_OBJECT_FOCUS, before.window));
            owners::Variant focus;
            ASSERT_EQ(ObjectOf(form)->get_accFocus(focus.put()), S_OK);
        }
        Close();
    }
}

// The objects drawn on a canvas take the focus through the form's focus order, as Tab
// gives it: the reader hears which one has it, and the arrows move it.
TEST_F(ScreenReader, AFocusedCanvasObjectIsToldAndMovesByKey) {
    Open(L"Telescope");
    MouseClick(ScreenPoint(form, 10, 10));  // the control's window comes to the front
    const Node lens = Find(ROLE_SYSTEM_GRAPHIC, L"Φακός αντικειμένου");
    ASSERT_TRUE(lens.object);
    EXPECT_TRUE(lens.state & STATE_SYSTEM_FOCUSABLE);
    EXPECT_FALSE(lens.state & STATE_SYSTEM_FOCUSED);
    ASSERT_EQ(lens.object->accSelect(SELFLAG_TAKEFOCUS, ChildId(lens.child)), S_OK);
    EXPECT_TRUE(WaitForEvent(EVENT_OBJECT_FOCUS, lens.window, lens.child));
    EXPECT_TRUE(Read(lens.object, lens.child).state & STATE_SYSTEM_FOCUSED);
    owners::Variant focus;
    ASSERT_EQ(lens.object->get_accFocus(focus.put()), S_OK);
    ASSERT_EQ(focus.type(), VT_I4);
    EXPECT_EQ(focus->lVal, lens.child);
    // Tab goes on to the next object, the eyepiece.
    Caught().clear();
    Key(VK_TAB);
    EXPECT_TRUE(WaitForEvent(EVENT_OBJECT_FOCUS, lens.window, lens.child + 1));
    const Node eyepiece = Read(lens.object, lens.child + 1);
    EXPECT_EQ(Narrow(eyepiece.name), "Φακός παρατηρητή");
    EXPECT_TRUE(eyepiece.state & STATE_SYSTEM_FOCUSED);
    Key(VK_RIGHT);
    EXPECT_TRUE(WaitForEvent(EVENT_OBJECT_VALUECHANGE, lens.window, lens.child + 1));
    const Node moved = Read(lens.object, lens.child + 1);
    EXPECT_NE(moved.value, eyepiece.value);
    EXPECT_EQ(moved.where.left, eyepiece.where.left + 5);
}

// The canvas's windowless items: hit testing, neighbours, their places on the canvas,
// a description of what the canvas shows, and the parent of a slider.
TEST_F(ScreenReader, TelescopeCanvasItemsAreFoundByPlaceAndNeighbour) {
    Open(L"Telescope");
    const Node canvas = Find(ROLE_SYSTEM_GRAPHIC, L"Τηλεσκόπιο με δύο φακούς");
    ASSERT_TRUE(canvas.object);
    EXPECT_NE(canvas.description.find(L"Επτά ακτίνες"), std::wstring::npos);
    long count = 0;
    ASSERT_EQ(canvas.object->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 4);
    const char* const names[] = {"Λάμπα", "Φακός αντικειμένου", "Φακός παρατηρητή", "Μάτι"};
    for (long id = 1; id <= 4; ++id) {
        const Node item = Read(canvas.object, id);
        EXPECT_EQ(Narrow(item.name), names[id - 1]);
        EXPECT_TRUE(item.state & STATE_SYSTEM_MOVEABLE);
        EXPECT_EQ(item.value.rfind(L"x = ", 0), 0u) << Narrow(item.value);
        EXPECT_TRUE(Inside(item.where, canvas.where));
        // The item's middle hits the item.
        owners::Variant hit;
        ASSERT_EQ(canvas.object->accHitTest((item.where.left + item.where.right) / 2,
                                            (item.where.top + item.where.bottom) / 2, hit.put()),
                  S_OK);
        ASSERT_EQ(hit.type(), VT_I4);
        EXPECT_EQ(hit->lVal, id);
        owners::Variant next;
        canvas.object->accNavigate(NAVDIR_NEXT, ChildId(id), next.put());
        if (id < 4) {
            EXPECT_EQ(next->lVal, id + 1);
        } else {
            EXPECT_EQ(next.type(), VT_EMPTY);
        }
    }
    // A slider's parent is the frame that captions it, inside its lens's frame.
    const Node slider = Find(ROLE_SYSTEM_SLIDER, L"Δείκτης διάθλασης n=");
    ComPtr<IDispatch> up;
    ASSERT_EQ(slider.object->get_accParent(up.put()), S_OK);
    const Node frame = Read(up.query<IAccessible>(kIAccessible), CHILDID_SELF);
    EXPECT_EQ(frame.role, ROLE_SYSTEM_GROUPING);
    EXPECT_EQ(Narrow(frame.name), "Δείκτης διάθλασης n=");
}

// System buttons answer as the system's own object for their window does.
TEST_F(ScreenReader, CheckAndOptionButtonsKeepTheSystemsAnswers) {
    const struct {
        const wchar_t* className;
        const wchar_t* caption;
    } kButtons[] = {{L"Telescope", L"Εμφάνιση εστιακού σημείου"}, {L"Pressure", L"Νερό"},
                    {L"Planetarium", L"Εμφάνιση ίχνους"}};
    for (const auto& b : kButtons) {
        SCOPED_TRACE(Narrow(b.caption));
        Open(b.className);
        // Whatever role the system gives, the object is the system's: the same answers as
        // a standard object made here for the same window.
        std::vector<Node> tree = Tree();
        const auto it = std::find_if(tree.begin(), tree.end(), [&](const Node& n) { return n.name == b.caption; });
        ASSERT_NE(it, tree.end());
        ASSERT_NE(it->window, nullptr);
        wchar_t cls[32] = {};
        GetClassNameW(it->window, cls, 32);
        EXPECT_EQ(lstrcmpiW(cls, L"Button"), 0);
        ComPtr<IAccessible> standard;
        ASSERT_EQ(CreateStdAccessibleObject(it->window, OBJID_CLIENT, kIAccessible, standard.putVoid()), S_OK);
        const Node system = Read(standard, CHILDID_SELF);
        EXPECT_EQ(it->role, system.role);
        EXPECT_EQ(it->state, system.state);
        EXPECT_EQ(Narrow(it->name), Narrow(system.name));
        Close();
    }
}

// A reader may keep an object after the control's windows are gone (a container
// deactivates the control): every call then reports the lost object, and a child the
// widget does not have is refused, whatever the reader asks.
TEST(AccessibleObject, OutlivesItsWindowAndRefusesChildrenItDoesNotHave) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        std::unique_ptr<axhost::Host> host;
        ASSERT_EQ(axhost::Host::Create(L"Simulation.Magnets", {}, host), S_OK);
        Pump(200);
        const HWND form = FindWindowExW(host->ControlWindow(), nullptr, L"SimulationFormControl", L"Magnets");
        ASSERT_NE(form, nullptr);
        const HWND canvasWindow = ChildWindowFromPointEx(form, POINT{TwipsToPixels(2000), TwipsToPixels(2000)},
                                                         CWP_SKIPINVISIBLE);
        const ComPtr<IAccessible> canvas = ObjectOf(canvasWindow);
        ASSERT_TRUE(canvas);
        EXPECT_EQ(Read(canvas, CHILDID_SELF).role, ROLE_SYSTEM_GRAPHIC);
        BSTR name = nullptr;
        for (long bad : {-1L, 3L, 1000L}) EXPECT_EQ(canvas->get_accName(ChildId(bad), &name), E_INVALIDARG) << bad;
        VARIANT text;
        VariantInit(&text);
        text.vt = VT_BSTR;
        EXPECT_EQ(canvas->get_accName(text, &name), E_INVALIDARG);
        EXPECT_EQ(name, nullptr);

        host.reset();  // the control's windows go
        Pump(100);
        EXPECT_FALSE(IsWindow(canvasWindow));
        EXPECT_EQ(canvas->get_accName(ChildId(CHILDID_SELF), &name), CO_E_OBJNOTCONNECTED);
        long count = -1;
        EXPECT_EQ(canvas->get_accChildCount(&count), CO_E_OBJNOTCONNECTED);
        EXPECT_EQ(count, 0);
        owners::Variant hit;
        EXPECT_EQ(canvas->accHitTest(10, 10, hit.put()), CO_E_OBJNOTCONNECTED);
        EXPECT_EQ(canvas->accDoDefaultAction(ChildId(1)), CO_E_OBJNOTCONNECTED);
    }
    CoUninitialize();
}

}  // namespace
}  // namespace simtest
