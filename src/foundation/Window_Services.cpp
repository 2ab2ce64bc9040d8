/*
 * Defines the process-wide slots for the window and error-report services.
 */
#include "foundation/Window_Services.h"

TService<IWindowServices> g_WindowServices;
TService<IErrorReportWindow> g_ErrorReportWindow;
