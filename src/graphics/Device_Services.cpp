/*
 * Defines the global through which device code reaches its services.
 */
#include "graphics/Device_Services.h"

TService<IDeviceServices> g_DeviceServices;
