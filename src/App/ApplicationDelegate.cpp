/*
 * Keeps the one installed application delegate in a file-scope pointer, set and read without
 * locking.
 */
#include "App/ApplicationDelegate.h"

namespace tarnik {

namespace {

ApplicationDelegate *g_installed = nullptr;

} // namespace

ApplicationDelegate *applicationDelegate()
{
    return g_installed;
}

void setApplicationDelegate(ApplicationDelegate *delegate)
{
    g_installed = delegate;
}

} // namespace tarnik
