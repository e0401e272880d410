// The VRML control as the bridge uses it: every member by DISPID, from one table, and
// typed wrappers over it. Calls go through the control's dispatch interface.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <owners/com.h>

#include <optional>
#include <string>
#include <string_view>

namespace sceneport {

// {4B6E3013-6E45-11D0-9309-0020AFE05CC8}
inline constexpr CLSID kVrmlControlClsid = {0x4B6E3013, 0x6E45, 0x11D0, {0x93, 0x09, 0x00, 0x20, 0xAF, 0xE0, 0x5C, 0xC8}};
// {BAC50393-75D9-11D0-9315-0020AFE05CC8}: the control's node objects
inline constexpr IID kNodeIid = {0xBAC50393, 0x75D9, 0x11D0, {0x93, 0x15, 0x00, 0x20, 0xAF, 0xE0, 0x5C, 0xC8}};
inline constexpr UINT kControlId = 120000;
// The world a parked-for-good control loads in place of its own.
inline constexpr wchar_t kParkedWorld[] = L"blaxxunCC3d.wrl";

enum class MemberKind { Put, Get, Method };
// S string, F 32-bit float, I 32-bit integer, I2 16-bit integer, B boolean, N node object
enum class ValueType { None, S, F, I, I2, B, N };

struct ControlMember {
    DISPID dispid;
    MemberKind kind;
    ValueType in[3];
    ValueType out;
};

// Every member of the control the bridge uses.
namespace member {
using enum MemberKind;
using enum ValueType;
inline constexpr ControlMember Url{1, Put, {S}, None};
inline constexpr ControlMember RenderMode{2, Put, {S}, None};
inline constexpr ControlMember Description{8, Put, {S}, None};
inline constexpr ControlMember World{9, Put, {S}, None};
inline constexpr ControlMember WalkSpeed{5, Put, {F}, None};
inline constexpr ControlMember AvatarHeight{11, Put, {F}, None};
inline constexpr ControlMember CollisionDistance{12, Put, {F}, None};
inline constexpr ControlMember VisibilityLimit{13, Put, {F}, None};
inline constexpr ControlMember Gravity{14, Put, {B}, None};
inline constexpr ControlMember PutString3{3, Put, {S}, None};
inline constexpr ControlMember GetString7{7, Get, {}, S};
inline constexpr ControlMember PutString7{7, Put, {S}, None};
inline constexpr ControlMember GetShort4{4, Get, {}, I2};
inline constexpr ControlMember PutShort4{4, Put, {I2}, None};
inline constexpr ControlMember GetBool6{6, Get, {}, B};
inline constexpr ControlMember PutBool6{6, Put, {B}, None};
inline constexpr ControlMember GetBool10{10, Get, {}, B};
inline constexpr ControlMember PutBool10{10, Put, {B}, None};
inline constexpr ControlMember Call15{15, Method, {}, None};
inline constexpr ControlMember Call16{16, Method, {}, None};
inline constexpr ControlMember Call33{33, Method, {}, None};
inline constexpr ControlMember Call34{34, Method, {}, None};
inline constexpr ControlMember Call62{62, Method, {B}, None};
inline constexpr ControlMember Bool63{63, Method, {}, B};
inline constexpr ControlMember Bool36{36, Method, {}, B};
inline constexpr ControlMember String17{17, Method, {}, S};
inline constexpr ControlMember String18{18, Method, {}, S};
inline constexpr ControlMember String21{21, Method, {}, S};
inline constexpr ControlMember String68{68, Method, {}, S};
inline constexpr ControlMember SetString24{24, Method, {S}, None};
inline constexpr ControlMember SetString67{67, Method, {S}, None};
inline constexpr ControlMember SetString53{53, Method, {S}, None};
inline constexpr ControlMember SetString56{56, Method, {S}, None};
inline constexpr ControlMember SetString43{43, Method, {S}, None};
inline constexpr ControlMember CurrentSpeed{19, Method, {}, F};
inline constexpr ControlMember CurrentFrameRate{20, Method, {}, F};
inline constexpr ControlMember LoadUrl{23, Method, {S, S}, None};
inline constexpr ControlMember GetNode{27, Method, {S}, N};
inline constexpr ControlMember CreateNode{30, Method, {S}, N};
inline constexpr ControlMember AddNode{31, Method, {N}, None};
inline constexpr ControlMember SetTimerInterval{35, Method, {I}, I};
inline constexpr ControlMember Save{42, Method, {S}, B};
inline constexpr ControlMember Fullscreen{44, Method, {B}, B};
inline constexpr ControlMember UiMode{50, Method, {}, I};
inline constexpr ControlMember Ready{51, Method, {I}, None};
inline constexpr ControlMember SetNodeEventIn{70, Method, {S, S, S}, B};
inline constexpr ControlMember GetNodeEventOut{71, Method, {S, S}, S};
}  // namespace member

// One argument of a member call; its type comes from the member's table row.
struct ControlArg {
    std::u16string_view text;
    double number = 0;
    IUnknown* node = nullptr;
    ControlArg(std::u16string_view s) : text(s) {}
    ControlArg(const wchar_t* s) : text(reinterpret_cast<const char16_t*>(s)) {}
    ControlArg(const char16_t* s) : text(s) {}
    ControlArg(double n) : number(n) {}
    ControlArg(int n) : number(n) {}
    ControlArg(bool b) : number(b ? 1 : 0) {}
    ControlArg(IUnknown* n) : node(n) {}
};

// The control's dispatch interface. Every call answers "nothing" (an empty optional or
// false) when the call fails; no other result is examined.
class VrmlControl {
public:
    VrmlControl() = default;
    explicit VrmlControl(owners::ComPtr<IDispatch> dispatch) : dispatch_(std::move(dispatch)) {}
    explicit operator bool() const { return static_cast<bool>(dispatch_); }
    IDispatch* dispatch() const { return dispatch_.get(); }

    // The member with its arguments; the result converted to the row's out type, or
    // VT_EMPTY when the call failed.
    owners::Variant invoke(const ControlMember& m, std::initializer_list<ControlArg> args = {}) const;
    bool call(const ControlMember& m, std::initializer_list<ControlArg> args = {}) const;

    std::optional<std::u16string> text(const ControlMember& m, std::initializer_list<ControlArg> args = {}) const;
    std::optional<bool> boolean(const ControlMember& m, std::initializer_list<ControlArg> args = {}) const;
    std::optional<int> integer(const ControlMember& m, std::initializer_list<ControlArg> args = {}) const;
    std::optional<float> real(const ControlMember& m, std::initializer_list<ControlArg> args = {}) const;
    // A node object (with the node interface) or empty.
    owners::ComPtr<IUnknown> node(const ControlMember& m, std::initializer_list<ControlArg> args = {}) const;

private:
    owners::ComPtr<IDispatch> dispatch_;
};

// The user-interface mode as a name: 0 "NONE", 1 "TRADE SHOW", 2 "STANDARD", 3 "EXPERT".
std::u16string uiModeName(int mode);

}  // namespace sceneport
