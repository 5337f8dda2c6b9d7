#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <memory>

// Holds the process's one instance of a platform service. The instance is made by the platform's
// factory on first use; Install() replaces it (tests put fakes or scratch instances in, and
// Install(nullptr) makes the next use create a fresh default instance).
//
// A reference returned by Get() stays valid until the next Install(); installing while another
// thread uses the service is a programming error.
template <class Interface>
class TServiceSlot
{
public:
    using Factory = std::unique_ptr<Interface> (*)();

    explicit TServiceSlot(Factory factory) : m_factory(factory) {}

    Interface& Get()
    {
        QMutexLocker lock(&m_mutex);
        if (!m_instance)
            m_instance = m_factory();
        return *m_instance;
    }

    void Install(std::unique_ptr<Interface> instance)
    {
        std::unique_ptr<Interface> old;
        {
            QMutexLocker lock(&m_mutex);
            old = std::move(m_instance);
            m_instance = std::move(instance);
        }
    }

private:
    QMutex m_mutex;
    Factory m_factory;
    std::unique_ptr<Interface> m_instance;
};
