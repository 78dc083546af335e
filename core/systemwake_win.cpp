/*
 * Registers a callback with Windows' power library and turns its resume notice into woke(). The
 * constructor looks the function up and subscribes, the callback queues the signal, and the
 * destructor unsubscribes. g_parameters is shared by the whole process and serves one SystemWake
 * at a time.
 */
#include "systemwake.h"

#include <windows.h>

// Windows 8 and later; looked up at run time, as older systems and Wine may
// lack it.
namespace {

typedef ULONG CALLBACK NotifyRoutine(PVOID context, ULONG type, PVOID setting);
// Windows reads this through a pointer, so the order and types of the fields must stay as they
// are.
struct SubscribeParameters
{
    NotifyRoutine *callback;
    PVOID context;
};
constexpr DWORD kNotifyCallback = 2; // DEVICE_NOTIFY_CALLBACK
using Register = DWORD(WINAPI *)(DWORD flags, HANDLE recipient, HANDLE *registration);
using Unregister = DWORD(WINAPI *)(HANDLE registration);

HMODULE powerLibrary()
{
    // Loaded once and kept for the life of the process, so function addresses taken from it stay
    // valid.
    static const HMODULE library = LoadLibraryW(L"powrprof.dll");
    return library;
}

// On a thread of the system's: the signal is queued to the object's thread.
ULONG CALLBACK onPower(PVOID context, ULONG type, PVOID)
{
    if (type == PBT_APMRESUMEAUTOMATIC)
        QMetaObject::invokeMethod(static_cast<SystemWake *>(context), "woke", Qt::QueuedConnection);
    return 0;
}

SubscribeParameters g_parameters{onPower, nullptr};

} // namespace

SystemWake::SystemWake()
{
    const HMODULE library = powerLibrary();
    const auto subscribe = library ? reinterpret_cast<Register>(reinterpret_cast<void *>(
                               GetProcAddress(library, "PowerRegisterSuspendResumeNotification")))
                                   : nullptr;
    // A second object alive at the same time gets no subscription: its m_handle stays null, and
    // its destructor then leaves the first one's context alone.
    if (!subscribe || g_parameters.context)
        return;
    // Set before subscribing, as the callback may run as soon as the registration exists; taken
    // back if that fails.
    g_parameters.context = this;
    HANDLE handle = nullptr;
    if (subscribe(kNotifyCallback, &g_parameters, &handle) == ERROR_SUCCESS)
        m_handle = handle;
    else
        g_parameters.context = nullptr;
}

SystemWake::~SystemWake()
{
    if (!m_handle)
        return;
    const auto unsubscribe = reinterpret_cast<Unregister>(
        reinterpret_cast<void *>(GetProcAddress(powerLibrary(), "PowerUnregisterSuspendResumeNotification")));
    if (unsubscribe)
        unsubscribe(m_handle);
    g_parameters.context = nullptr;
}

void SystemWake::prepareForSleep(bool sleeping)
{
    if (!sleeping)
        emit woke();
}
