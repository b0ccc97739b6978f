#pragma once
// Whether a compositing manager blends the windows of the display (some
// client owns the selection _NET_WM_CM_S<screen>), with word when one comes or
// goes. Off X11 there is nothing to watch: windows count as composited.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>

namespace dorva::shell::qt {

class CompositorWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // GUI thread, once the QGuiApplication exists.
    explicit CompositorWatch(QObject* parent = nullptr);
    ~CompositorWatch() override;
    bool composited() const { return composited_; }

Q_SIGNALS:
    void changed(bool composited);

protected:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    bool watching_ = false;
    bool composited_ = true;
    std::uint32_t selection_ = 0;    // the atom _NET_WM_CM_S<screen>
    std::uint8_t notify_event_ = 0;  // the response type of XFixes' selection notify
};

}  // namespace dorva::shell::qt
