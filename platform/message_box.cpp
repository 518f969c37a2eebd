#include "platform/message_box.h"

#include <mutex>

namespace keq {

namespace {

std::mutex& ServiceMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<MessageBoxService>& ServiceSlot()
{
    static std::shared_ptr<MessageBoxService> slot;
    return slot;
}

} // namespace

int DefaultMessageBoxAnswer(int buttons)
{
    switch (buttons) {
        case MbYesNo:
        case MbYesNoCancel:
            return IdYes;
        default:
            return IdOk;
    }
}

std::shared_ptr<MessageBoxService> SetMessageBoxService(std::shared_ptr<MessageBoxService> service)
{
    std::lock_guard lock(ServiceMutex());
    std::swap(ServiceSlot(), service);
    return service;
}

std::shared_ptr<MessageBoxService> GetMessageBoxService()
{
    std::lock_guard lock(ServiceMutex());
    return ServiceSlot();
}

int PlatformMessageBox(const std::string& caption, const std::string& text, int buttons, int icon)
{
    // The service is called outside the lock: a real box is modal and may
    // run for minutes, and another thread may ask meanwhile.
    const std::shared_ptr<MessageBoxService> service = GetMessageBoxService();
    if (!service)
        return DefaultMessageBoxAnswer(buttons);
    return service->show(caption, text, buttons, icon);
}

} // namespace keq
