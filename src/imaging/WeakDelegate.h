#pragma once
// The editor's dialogs answer to a delegate they do not own, usually the editor itself. A
// delegate that is a QObject may go while its dialog is still on the stack (the stack unwinds
// from the top, but a screen can be deleted under it); asking a gone one would reach freed
// memory, so such a delegate reads as none from then on.
#include <QObject>
#include <QPointer>

namespace imaging {

template <class Delegate>
class WeakDelegate {
public:
    void set(Delegate* delegate)
    {
        m_delegate = delegate;
        m_object = dynamic_cast<QObject*>(delegate);
        m_isObject = m_object != nullptr;
    }
    Delegate* get() const { return m_isObject && !m_object ? nullptr : m_delegate; }

private:
    Delegate* m_delegate = nullptr;
    QPointer<QObject> m_object;
    bool m_isObject = false;
};

} // namespace imaging
