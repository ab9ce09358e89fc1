#include "ZELCapture/MediaInput.h"

namespace ZELCapture {

MediaInput::MediaInput() : m_bIsRunning(false) {}

MediaInput::~MediaInput() = default;

void MediaInput::attachObserver(ErrorObserver* observer) { m_observers.insert(observer); }

void MediaInput::detachObserver(ErrorObserver* observer) { m_observers.erase(observer); }

void MediaInput::notify()
{
    // A copy, so an observer that detaches itself does not break the walk.
    std::set<ErrorObserver*> observers = m_observers;
    for (ErrorObserver* observer : observers)
        observer->observerUpdate(this);
}

} // namespace ZELCapture
