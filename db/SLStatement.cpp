#include "db/SLStatement.h"

#include "platform/foundation/NSString.h"

void SLStatement::close() {
    statement_.reset();
    inUse_ = false;
}

void SLStatement::reset() {
    if (statement_) sqlite3_reset(statement_.get());
    inUse_ = false;
}

std::string SLStatement::description() const {
    return NSString::format("<SLStatement: %p> %lld hit(s) for query %s",
                            static_cast<const void*>(this), static_cast<long long>(useCount_),
                            query_.c_str());
}
