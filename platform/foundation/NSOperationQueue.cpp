// How the queue starts operations. entries_ lists every unfinished operation in the order
// it was added; `started` marks those holding a slot.
//  (1) The queue never calls into an operation (isReady, start, cancel) while holding m_:
//      operations announce changes under their own locks, and the queue's observer takes
//      m_, so the order is always operation first, queue second.
//  (2) schedule() takes a snapshot of the waiting operations, asks each whether it is
//      ready without the lock, then claims the best one under the lock if it is still
//      waiting and a slot is still free, and loops; a claim marks it started and takes a
//      slot before start() is handed to a dispatch queue.
//  (3) An operation leaves the list when it announces isFinished, started or not; its slot
//      frees up and schedule() runs again.
#include "platform/foundation/NSOperationQueue.h"

#include <algorithm>
#include <cassert>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSThread.h"

namespace {
thread_local NSOperationQueue* tCurrentQueue = nullptr;
thread_local std::weak_ptr<NSOperationQueue> tCurrentQueueRef;
}  // namespace

std::shared_ptr<NSOperationQueue> NSOperationQueue::mainQueue() {
    static auto* main = [] {
        auto* q = new std::shared_ptr<NSOperationQueue>(new NSOperationQueue(true));
        (*q)->maxConcurrent_ = 1;
        (*q)->name_ = "NSOperationQueue Main Queue";
        return q;
    }();
    return *main;
}

std::shared_ptr<NSOperationQueue> NSOperationQueue::currentQueue() {
    if (tCurrentQueue) return tCurrentQueueRef.lock();
    return NSThread::isMainThread() ? mainQueue() : nullptr;
}

void NSOperationQueue::addOperation(const std::shared_ptr<NSOperation>& op) {
    if (!op) return;
    {
        std::lock_guard lk(op->m_);
        const bool fresh = op->queue_.expired() && !op->started_ && !op->finished_;
        assert(fresh && "operation already queued, started or finished");
        if (!fresh) return;
        op->queue_ = weak_from_this();
    }
    std::weak_ptr<NSOperationQueue> weakSelf = weak_from_this();
    const uint64_t token =
        op->addObserver([weakSelf](NSOperation& o, const std::string& key, bool) {
            if (auto self = weakSelf.lock()) self->observe(o, key);
        });
    {
        std::lock_guard lk(m_);
        entries_.push_back(Entry{op, token, ++nextOrder_});
    }
    if (op->isFinished()) {
        operationFinished(*op);  // finished before the observer was in place
        return;
    }
    schedule();
}

void NSOperationQueue::addOperations(const std::vector<std::shared_ptr<NSOperation>>& ops,
                                     bool waitUntilFinished) {
    for (const auto& op : ops) addOperation(op);
    if (!waitUntilFinished) return;
    for (const auto& op : ops) {
        if (op) op->waitUntilFinished();
    }
}

void NSOperationQueue::addOperationWithBlock(std::function<void()> block) {
    addOperation(NSBlockOperation::blockOperationWithBlock(std::move(block)));
}

void NSOperationQueue::observe(NSOperation& op, const std::string& keyPath) {
    if (keyPath == "isFinished") {
        if (op.isFinished()) operationFinished(op);
    } else if (keyPath == "isReady") {
        schedule();
    }
}

void NSOperationQueue::operationFinished(NSOperation& op) {  // (3)
    std::shared_ptr<NSOperation> keep;                       // released after the lock
    uint64_t token = 0;
    {
        std::lock_guard lk(m_);
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.op.get() == &op; });
        if (it == entries_.end()) return;
        if (it->started) --running_;
        keep = std::move(it->op);
        token = it->token;
        entries_.erase(it);
        if (entries_.empty()) emptied_.notifyAll();
    }
    keep->removeObserver(token);
    schedule();
}

void NSOperationQueue::schedule() {  // (2)
    for (;;) {
        std::vector<Entry> waiting;
        {
            std::lock_guard lk(m_);
            if (suspended_ || (maxConcurrent_ >= 0 && running_ >= maxConcurrent_)) return;
            for (const auto& e : entries_) {
                if (!e.started) waiting.push_back(e);
            }
        }
        std::stable_sort(waiting.begin(), waiting.end(), [](const Entry& a, const Entry& b) {
            return a.op->queuePriority() > b.op->queuePriority();
        });
        std::shared_ptr<NSOperation> chosen;
        for (const auto& e : waiting) {
            if (!e.op->isReady()) continue;
            std::lock_guard lk(m_);
            if (suspended_ || (maxConcurrent_ >= 0 && running_ >= maxConcurrent_)) return;
            auto it = std::find_if(entries_.begin(), entries_.end(),
                                   [&](const Entry& x) { return x.op == e.op && !x.started; });
            if (it == entries_.end()) continue;  // taken or finished meanwhile
            it->started = true;
            ++running_;
            chosen = e.op;
            break;
        }
        if (!chosen) return;
        startOperation(chosen);
    }
}

void NSOperationQueue::startOperation(const std::shared_ptr<NSOperation>& op) {
    auto self = shared_from_this();
    auto run = [self, op] {
        NSOperationQueue* outer = tCurrentQueue;
        std::weak_ptr<NSOperationQueue> outerRef = tCurrentQueueRef;
        tCurrentQueue = self.get();
        tCurrentQueueRef = self;
        op->start();
        tCurrentQueue = outer;
        tCurrentQueueRef = outerRef;
    };
    (isMain_ ? DispatchQueue::main() : DispatchQueue::global())->async(std::move(run));
}

std::vector<std::shared_ptr<NSOperation>> NSOperationQueue::operations() const {
    std::lock_guard lk(m_);
    std::vector<std::shared_ptr<NSOperation>> ops;
    for (const auto& e : entries_) ops.push_back(e.op);
    return ops;
}

size_t NSOperationQueue::operationCount() const {
    std::lock_guard lk(m_);
    return entries_.size();
}

long NSOperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lk(m_);
    return maxConcurrent_;
}

void NSOperationQueue::setMaxConcurrentOperationCount(long count) {
    {
        std::lock_guard lk(m_);
        if (isMain_) return;  // the main queue stays serial
        maxConcurrent_ = count < 0 ? NSOperationQueueDefaultMaxConcurrentOperationCount : count;
    }
    schedule();
}

bool NSOperationQueue::isSuspended() const {
    std::lock_guard lk(m_);
    return suspended_;
}

void NSOperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard lk(m_);
        suspended_ = suspended;
    }
    if (!suspended) schedule();
}

std::string NSOperationQueue::name() const {
    std::lock_guard lk(m_);
    return name_;
}

void NSOperationQueue::setName(std::string name) {
    std::lock_guard lk(m_);
    name_ = std::move(name);
}

void NSOperationQueue::cancelAllOperations() {
    for (const auto& op : operations()) op->cancel();
}

void NSOperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lk(m_);
    while (!entries_.empty()) emptied_.wait(lk);
}

void NSOperationQueue::resetMainQueue() {
    auto main = mainQueue();
    std::vector<Entry> entries;
    {
        std::lock_guard lk(main->m_);
        entries.swap(main->entries_);
        main->running_ = 0;
        main->suspended_ = false;
        main->emptied_.notifyAll();
    }
    for (const auto& e : entries) {
        e.op->removeObserver(e.token);
        e.op->cancel();
    }
}
