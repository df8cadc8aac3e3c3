/*
 * Answers a screen reader's questions about a control by laying the control's own facts over the
 * system's standard accessible object for its window. AnswerScreenReader builds one object per
 * request, wraps it into the message result and drops its own reference, so from then on the
 * references held outside decide how long it lives. Questions about text, role, state, items and
 * default actions pass through Ask, which finds the control again from its window handle; Facts,
 * Text and Fact narrow that down to one field. Parent, selecting, navigation, hit testing and the
 * control's own rectangle go to the standard object.
 */
#include "ui/accessible_object.h"

#include <oleacc.h>

#include <string>

#include "engine/text/text_encoding.h"
#include "ui/application.h"
#include "ui/controls/control.h"

namespace zelph::ui {

namespace {

// The string comes from the system's BSTR allocator, and by COM's rules the caller that receives
// it frees it. A null result means that memory ran out, which Text reports as E_OUTOFMEMORY.
BSTR Spoken(const ScreenReaderSupport& support, const std::string& text)
{
    return support.allocString(Wide(text).c_str());
}

// One control as a screen reader sees it. The control is looked up through its window at each
// question, so an object a reader keeps after the window's wrapper has gone answers "gone"
// instead of reaching freed memory. Items (list rows, drives) are simple elements: child ids
// from 1, answered here.
class AccessibleObject final : public IAccessible {
public:
    // Takes over the caller's reference on standard without adding one; Release gives it back. The
    // support table is kept by reference, so it has to outlive the object.
    AccessibleObject(HWND window, IAccessible* standard, const ScreenReaderSupport& support)
        : window_(window), standard_(standard), support_(support)
    {
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (!object) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch) ||
            IsEqualIID(id, IID_IAccessible)) {
            *object = static_cast<IAccessible*>(this);
            // COM requires that a pointer handed out carries its own reference, which the caller
            // releases.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The decremented value is kept in a local because the member no longer exists after the
        // delete.
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) {
            standard_->Release();
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    // IDispatch: readers use the interface's own methods.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return standard_->get_accParent(parent); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override
    {
        return Ask([&](Control& control) {
            *count = control.AccessibleItemCount();
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        // S_FALSE with a null object tells the reader that the item has no object of its own and
        // is to be asked about here by its id. With 5 items, id 3 gives S_FALSE, while 0 (the
        // control itself) and 6 give E_INVALIDARG.
        return Ask([&](Control& control) { return Item(control, child) > 0 ? S_FALSE : E_INVALIDARG; });
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        return Text(child, name, &AccessibleFacts::name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override
    {
        return Text(child, value, &AccessibleFacts::value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* description) override
    {
        if (description) *description = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override
    {
        return Fact(child, role, &AccessibleFacts::role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        return Fact(child, state, &AccessibleFacts::state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override
    {
        if (help) *help = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override
    {
        if (file) *file = nullptr;
        if (topic) *topic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override
    {
        return Text(child, shortcut, &AccessibleFacts::shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override
    {
        return Ask([&](Control& control) {
            focus->vt = VT_EMPTY;
            // GetFocus sees only the calling thread's focus, so this answer holds only when it
            // runs on the window's own thread.
            if (GetFocus() != control.Handle()) return S_FALSE;
            focus->vt = VT_I4;
            // An item number of 0 equals CHILDID_SELF and so puts the focus on the control itself.
            focus->lVal = control.FocusedItem();
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override
    {
        return Ask([&](Control& control) {
            const int item = control.FocusedItem();
            selection->vt = item > 0 ? VT_I4 : VT_EMPTY;
            selection->lVal = item;
            return item > 0 ? S_OK : S_FALSE;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override
    {
        return Text(child, action, &AccessibleFacts::defaultAction);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override
    {
        return standard_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override
    {
        // The standard object knows the window's rectangle but not the items drawn inside it, so
        // only the items are measured by the control.
        if (child.vt == VT_I4 && child.lVal == CHILDID_SELF)
            return standard_->accLocation(left, top, width, height, child);
        return Ask([&](Control& control) {
            RECT box;
            // Item gives -1 for an id that names nothing, and ItemBox has to refuse it by
            // returning false. The box is passed on unconverted, so it must already be in screen
            // coordinates, as accLocation reports them.
            if (!control.ItemBox(Item(control, child), box)) return E_INVALIDARG;
            *left = box.left, *top = box.top, *width = box.right - box.left, *height = box.bottom - box.top;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override
    {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override
    {
        return standard_->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        return Ask([&](Control& control) {
            const int item = child.vt == VT_I4 && child.lVal == CHILDID_SELF ? 0 : Item(control, child);
            // Only 0 (the control) or an existing item's number reaches DoDefaultAction.
            if (item < 0) return E_INVALIDARG;
            control.DoDefaultAction(item);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // Runs a question against the control; "gone" once the window has no wrapper.
    template <class Question>
    HRESULT Ask(Question question)
    {
        Control* control = Control::FromHandle(window_);
        if (!control) return RPC_E_DISCONNECTED;
        // An exception must not cross the COM boundary into the caller, so it becomes a plain
        // failure code.
        try {
            return question(*control);
        } catch (const std::exception&) {
            return E_FAIL;
        }
    }

    // The item a child id names: 0 for the control itself, -1 for none.
    static int Item(const Control& control, const VARIANT& child)
    {
        if (child.vt != VT_I4) return -1;
        if (child.lVal == CHILDID_SELF) return 0;
        // Ids run from 1 to the count inclusive: with 3 items, 1 to 3 are returned as they are,
        // and 4 or a negative id gives -1.
        return child.lVal >= 1 && child.lVal <= control.AccessibleItemCount() ? static_cast<int>(child.lVal) : -1;
    }

    // Hands pick the facts of the control or of one item. They may last only for that call, so
    // pick copies out what it needs.
    template <class Pick>
    HRESULT Facts(const VARIANT& child, Pick pick)
    {
        return Ask([&](Control& control) {
            const int item = Item(control, child);
            if (item < 0) return E_INVALIDARG;
            return pick(item == 0 ? control.Accessible() : control.AccessibleItem(item));
        });
    }

    // The member pointer chooses the field, so name, value, shortcut and default action share one
    // path. The output is null unless a string was made; an empty field gives S_FALSE, meaning
    // there is nothing to tell.
    HRESULT Text(const VARIANT& child, BSTR* out, std::string AccessibleFacts::*field)
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        return Facts(child, [&](const AccessibleFacts& facts) {
            const std::string& text = facts.*field;
            if (text.empty()) return S_FALSE;
            *out = Spoken(support_, text);
            return *out ? S_OK : E_OUTOFMEMORY;
        });
    }

    HRESULT Fact(const VARIANT& child, VARIANT* out, long AccessibleFacts::*field)
    {
        if (!out) return E_POINTER;
        // Set before the control is asked, so a failed question leaves an empty variant instead of
        // whatever the caller's memory held.
        out->vt = VT_EMPTY;
        return Facts(child, [&](const AccessibleFacts& facts) {
            out->vt = VT_I4;
            out->lVal = facts.*field;
            return S_OK;
        });
    }

    // Starts at 1 for the creator, which must call Release once, as AnswerScreenReader does.
    LONG references_ = 1;
    HWND window_;
    IAccessible* standard_;
    const ScreenReaderSupport& support_;
};

}  // namespace

LRESULT AnswerScreenReader(HWND control, WPARAM wParam)
{
    // The first request loads the accessibility libraries and starts COM; later ones reuse that
    // outcome, including a failure.
    const ScreenReaderSupport* support = Application::Current().SupportScreenReaders();
    if (!support) return 0;
    IAccessible* standard = nullptr;
    if (FAILED(support->createStandardObject(control, OBJID_CLIENT, IID_IAccessible,
                                             reinterpret_cast<void**>(&standard))))
        return 0;
    auto* object = new AccessibleObject(control, standard, *support);
    const LRESULT answer = support->resultFromObject(IID_IAccessible, wParam, object);
    // The system holds its own reference when wrapping succeeded. If it failed, this was the last
    // one, and the object goes together with the standard object it owns.
    object->Release();
    // A failure comes back as an error code instead of a positive result, and is turned into 0 so
    // that it isn't taken for an answer.
    return answer > 0 ? answer : 0;
}

}  // namespace zelph::ui
