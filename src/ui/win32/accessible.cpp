// A control's accessible object: the system's own, its name, description and role taken
// from the control's parent window at each reading.
#include "accessible.h"

#include <commctrl.h>
#include <oleacc.h>

namespace kqv::ui::win32 {

namespace {

// Hooks a control so that a screen reader's request for its client object gets a wrapper around
// the system's standard accessible object. For the control itself, the wrapper first asks the
// parent window by message for a name, description and role, and gives whichever are set; other
// answers come from the system's object. The texts are not cached, so a changed text is seen at
// the next reading. `read_with_parent_texts` puts the hook on, and `control_procedure` takes it
// off when the control is destroyed. A changed name is told to clients separately, after the
// parent's texts have been updated.
constexpr UINT_PTR subclass_id = 0x4b51;  // "KQ"

// The interface's identity from its declaration: the import library's IID_IAccessible
// is not the interface's identity when linked statically.
const IID accessible_interface = __uuidof(IAccessible);

// The parent's texts describe the control as a whole, so a request for a child element is left to
// the system's object.
bool is_self(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// A client may hold the wrapper longer than the control lives. A destroyed control, or one with no
// parent, gives nullptr, and the callers then fall back on the system's answer.
const AccessibleTexts* texts_of(HWND control) {
    HWND parent = ::GetParent(control);
    if (parent == nullptr || !::IsWindow(control)) {
        return nullptr;
    }
    // A parent that does not handle the message answers 0 through DefWindowProc, which becomes
    // nullptr here. The texts stay the parent's: the callers copy from them at once and keep no
    // pointer.
    return reinterpret_cast<const AccessibleTexts*>(
        ::SendMessageW(parent, accessible_texts_message, reinterpret_cast<WPARAM>(control), 0));
}

// The string passes to the caller, who frees it with SysFreeString, as COM has it for out
// parameters.
HRESULT give_text(const std::wstring& text, BSTR* out) {
    *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

// Everything as the system's object answers, but the name, description and role. A COM
// object is deleted by its own Release only, never through its interface's destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ControlAccessible final : public IAccessible {
  public:
    // Takes over the caller's reference to `system` without an AddRef; the last Release gives it
    // back.
    ControlAccessible(HWND control, IAccessible* system) : control_(control), system_(system) {}
    ControlAccessible(const ControlAccessible&) = delete;
    ControlAccessible& operator=(const ControlAccessible&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        // IAccessible derives from IDispatch and IUnknown, so one pointer serves for the three.
        // Other interfaces are refused rather than asked of the system's object, whose pointer
        // would lead the client past this wrapper.
        if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(IDispatch)) ||
            IsEqualIID(id, accessible_interface)) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because `references_` no longer exists after `delete this`.
        const long left = --references_;
        if (left == 0) {
            system_->Release();
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return system_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return system_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return system_->GetIDsOfNames(id, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                     DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                     UINT* wrong) override {
        return system_->Invoke(member, id, locale, flags, parameters, result, exception, wrong);
    }

    // IAccessible: the three that the parent's texts answer
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        // For a child element the parent is not asked at all. A missing parent, no texts and an
        // empty name end alike in the system's own name.
        const AccessibleTexts* texts = is_self(child) ? texts_of(control_) : nullptr;
        if (texts != nullptr && !texts->name.empty()) {
            return give_text(texts->name, name);
        }
        return system_->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        const AccessibleTexts* texts = is_self(child) ? texts_of(control_) : nullptr;
        if (texts != nullptr && !texts->description.empty()) {
            return give_text(texts->description, description);
        }
        return system_->get_accDescription(child, description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        const AccessibleTexts* texts = is_self(child) ? texts_of(control_) : nullptr;
        if (texts != nullptr && texts->role != 0) {
            // MSAA gives a standard role as a number in a VT_I4 variant, so the parent's constant
            // goes out unchanged.
            role->vt = VT_I4;
            role->lVal = texts->role;
            return S_OK;
        }
        return system_->get_accRole(child, role);
    }

    // IAccessible: the rest as the system answers
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return system_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        return system_->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        return system_->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return system_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return system_->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return system_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
        return system_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return system_->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
        return system_->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return system_->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return system_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        return system_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        return system_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        return system_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT* child) override {
        return system_->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return system_->accDoDefaultAction(child);
    }
    // The name is set on the system's object only; `get_accName` still prefers the parent's text
    // where there is one.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return system_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return system_->put_accValue(child, value);
    }

  private:
    // Private, so that a wrapper on the stack or a delete from outside does not compile.
    ~ControlAccessible() = default;

    // Not owned, and possibly destroyed before the wrapper is; `texts_of` checks it at each use.
    HWND control_;
    IAccessible* system_;
    // Starts at 1 for the creator, `control_procedure`, which drops that reference itself.
    long references_ = 1;
};
#pragma GCC diagnostic pop

LRESULT CALLBACK control_procedure(HWND control, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR /*id*/, DWORD_PTR /*data*/) {
    // The object id is a signed 32-bit value, so only the low half of a 64-bit lparam is compared:
    // 0xFFFFFFFC there becomes -4, which is OBJID_CLIENT. Requests for other parts, such as the
    // window frame, go on to the system.
    if (message == WM_GETOBJECT && static_cast<LONG>(lparam) == OBJID_CLIENT) {
        IAccessible* system = nullptr;
        // On failure the message goes on to DefSubclassProc below, and the control is read as the
        // system alone would have it.
        if (SUCCEEDED(::CreateStdAccessibleObject(control, OBJID_CLIENT, accessible_interface,
                                                  reinterpret_cast<void**>(&system)))) {
            auto* accessible = new ControlAccessible(control, system);
            const LRESULT result = ::LresultFromObject(accessible_interface, wparam, accessible);
            // LresultFromObject takes what references it needs for the client, so this drops only
            // the creator's. If it failed, the count falls from 1 to 0 here and the wrapper is
            // deleted.
            accessible->Release();
            return result;
        }
    } else if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(control, control_procedure, subclass_id);
    }
    // WM_NCDESTROY comes here too after the hook is removed, as the control's own procedure must
    // still see it.
    return ::DefSubclassProc(control, message, wparam, lparam);
}

}  // namespace

// Call it on the thread that made the control, since a subclass cannot be set across threads. A
// repeated call finds the same procedure and id and adds no second hook.
void read_with_parent_texts(HWND control) {
    ::SetWindowSubclass(control, control_procedure, subclass_id, 0);
}

// Call it after the new name is in place: a client may ask for the name as soon as it hears of the
// change.
void announce_name_change(HWND control) {
    ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace kqv::ui::win32
