// The one stand-in mechanism of the layers. Where a lower layer must call a
// higher one (or a subsystem that is absent or not built yet), the lower layer
// declares an interface whose own virtual functions are the null
// implementation: each does the neutral thing. The owning subsystem derives
// its implementation and installs it at start-up; installing null puts the
// null implementation back.
//
//   class IThing { public: virtual ~IThing() = default; virtual int Count() { return 0; } };
//   TService<IThing> g_Thing;              // in the lower layer
//   g_Thing->Count();                      // 0 until the owner installs its own
//   g_Thing.Install(&s_realThing);         // the owner, at start-up
#pragma once

template <typename Interface>
class TService {
public:
    constexpr TService() = default;
    TService(const TService&) = delete;
    TService& operator=(const TService&) = delete;

    Interface* operator->() const { return m_current; }
    Interface& operator*() const { return *m_current; }

    // Installs an implementation (null: the null implementation) and answers
    // the one it replaces, so that a caller can put it back.
    Interface* Install(Interface* implementation) {
        Interface* previous = m_current;
        m_current = implementation != nullptr ? implementation : &s_null;
        return previous;
    }
    // True while the owner's implementation, not the null one, is installed.
    bool Installed() const { return m_current != &s_null; }

private:
    static inline Interface s_null{};
    Interface* m_current = &s_null;
};

// Installs an implementation for the guard's lifetime and puts the previous
// one back at its end (tests, and runs that lend a service for a while).
template <typename Interface>
class TServiceGuard {
public:
    TServiceGuard(TService<Interface>& service, Interface* implementation)
        : m_service(service), m_previous(service.Install(implementation)) {}
    // Keeps the installed implementation and puts it back at the end, whatever
    // is installed meanwhile.
    explicit TServiceGuard(TService<Interface>& service) : TServiceGuard(service, &*service) {}
    ~TServiceGuard() { m_service.Install(m_previous); }
    TServiceGuard(const TServiceGuard&) = delete;
    TServiceGuard& operator=(const TServiceGuard&) = delete;

private:
    TService<Interface>& m_service;
    Interface* m_previous;
};
