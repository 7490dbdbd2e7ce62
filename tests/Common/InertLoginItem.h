#pragma once

#include "TazelKit/Settings/LoginItemService.h"

namespace tazel::test {

// A login-item service that registers nothing and reports the program as not registered.
inline LoginItemService inertLoginItem() {
    LoginItemService service;
    service.status = [] { return LoginItemService::Status::notRegistered; };
    service.setEnabled = [](bool) {};
    service.canRegisterDefault = [] { return true; };
    return service;
}

} // namespace tazel::test
