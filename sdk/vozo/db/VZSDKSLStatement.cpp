/*
 * Finalizes or rewinds the prepared handle and clears the in-use mark in both cases, even without
 * a handle; the SQL text and run count survive and still show in the description.
 */
#include "sdk/vozo/db/VZSDKSLStatement.h"

#include "platform/foundation/NSString.h"

void VZSDKSLStatement::close() {
    statement_.reset();
    inUse_ = false;
}

int VZSDKSLStatement::reset() {
    inUse_ = false;
    return statement_ ? sqlite3_reset(statement_.get()) : SQLITE_OK;
}

std::string VZSDKSLStatement::description() const {
    return NSString::format("<VZSDKSLStatement: %p> %ld hit(s) for query %s",
                            static_cast<const void*>(this), static_cast<long>(useCount_),
                            query_.c_str());
}
