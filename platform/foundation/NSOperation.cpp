/*
 * Moves an operation through ready, executing, finished and cancelled. The announced flags change
 * under m_, between a will-change and a did-change call that reach the observers with the lock
 * released. Dependencies build on this: addDependency watches the other operation's isFinished and
 * announces isReady here, so that whoever starts this operation knows to look again. The
 * did-change of isFinished also wakes waiters and hands off the completion block, before observers
 * hear of it. NSBlockOperation supplies its work through main() and guards its blocks with a mutex
 * of its own.
 */
#include "platform/foundation/NSOperation.h"

#include "platform/foundation/DispatchQueue.h"

namespace {
// Plain texts: operations may still announce while the process exits.
constexpr const char* kIsReady = "isReady";
constexpr const char* kIsExecuting = "isExecuting";
constexpr const char* kIsFinished = "isFinished";
constexpr const char* kIsCancelled = "isCancelled";
}  // namespace

NSOperation::~NSOperation() {
    // A dependency may outlive this operation, so its observer entry is taken back here instead of
    // staying in its list.
    for (const auto& [dependency, token] : dependencyTokens_) {
        // dependencies_ still holds every dependency, so the pointers are alive here.
        dependency->removeObserver(token);
    }
}

// ---- state ----

bool NSOperation::isCancelled() const {
    std::lock_guard lk(m_);
    return cancelled_;
}

bool NSOperation::isExecuting() const {
    std::lock_guard lk(m_);
    return executing_;
}

bool NSOperation::isFinished() const {
    std::lock_guard lk(m_);
    return finished_;
}

bool NSOperation::isReady() const {
    std::vector<std::shared_ptr<NSOperation>> dependencies;
    {
        std::lock_guard lk(m_);
        if (cancelled_) return true;
        // Copied so that isFinished(), which is virtual and takes the dependency's own lock, runs
        // without m_ held. An empty list is ready at once.
        dependencies = dependencies_;
    }
    for (const auto& d : dependencies) {
        if (!d->isFinished()) return false;
    }
    return true;
}

void NSOperation::start() {
    {
        std::lock_guard lk(m_);
        // Test and set share one lock, so of two threads calling start() together only one goes on
        // to main().
        if (started_ || finished_) return;
        started_ = true;
    }
    // A cancelled operation goes straight to finished: isExecuting is not announced, yet waiters
    // and dependent operations are still released.
    if (isCancelled()) {
        willChangeValueForKey(kIsFinished);
        {
            std::lock_guard lk(m_);
            finished_ = true;
        }
        didChangeValueForKey(kIsFinished);
        return;
    }
    willChangeValueForKey(kIsExecuting);
    {
        std::lock_guard lk(m_);
        executing_ = true;
    }
    didChangeValueForKey(kIsExecuting);

    main();

    // Both flags flip in one locked step, so no reader finds the operation neither executing nor
    // finished after main(). An observer hearing the isExecuting did-change can already read
    // isFinished() as true.
    willChangeValueForKey(kIsExecuting);
    willChangeValueForKey(kIsFinished);
    {
        std::lock_guard lk(m_);
        executing_ = false;
        finished_ = true;
    }
    didChangeValueForKey(kIsExecuting);
    didChangeValueForKey(kIsFinished);
}

void NSOperation::cancel() {
    {
        std::lock_guard lk(m_);
        if (cancelled_ || finished_) return;
    }
    willChangeValueForKey(kIsCancelled);
    // Cancelling overrides unfinished dependencies in isReady(), so readiness is announced too; a
    // queue then starts the operation, which lets it finish.
    willChangeValueForKey(kIsReady);
    {
        std::lock_guard lk(m_);
        cancelled_ = true;
    }
    didChangeValueForKey(kIsCancelled);
    didChangeValueForKey(kIsReady);
}

// ---- dependencies ----

void NSOperation::addDependency(const std::shared_ptr<NSOperation>& op) {
    if (!op || op.get() == this) return;
    {
        std::lock_guard lk(m_);
        // A dependency is listed once, which keeps one token per dependency for removal.
        for (const auto& d : dependencies_) {
            if (d == op) return;
        }
    }
    willChangeValueForKey(kIsReady);
    // Held weakly because dependencies_ already owns op; a strong capture stored in op's observer
    // list would make the two keep each other alive.
    std::weak_ptr<NSOperation> weakSelf = weak_from_this();
    const uint64_t token = op->addObserver([weakSelf](NSOperation&, const std::string& key, bool) {
        if (key != kIsFinished) return;
        if (auto self = weakSelf.lock()) {
            // No field changes here; the pair only tells observers to ask isReady() again. With
            // dependencies A and B, A finishing announces isReady while it still answers false,
            // and B finishing announces it again when it answers true.
            self->willChangeValueForKey(kIsReady);
            self->didChangeValueForKey(kIsReady);
        }
    });
    {
        std::lock_guard lk(m_);
        dependencies_.push_back(op);
        dependencyTokens_.emplace_back(op.get(), token);
    }
    didChangeValueForKey(kIsReady);
}

void NSOperation::removeDependency(const std::shared_ptr<NSOperation>& op) {
    if (!op) return;
    uint64_t token = 0;
    bool found = false;
    {
        std::lock_guard lk(m_);
        for (auto it = dependencyTokens_.begin(); it != dependencyTokens_.end(); ++it) {
            if (it->first == op.get()) {
                token = it->second;
                dependencyTokens_.erase(it);
                found = true;
                break;
            }
        }
    }
    if (!found) return;
    // Called after m_ is released, since it takes op's lock; the two operations' locks are never
    // nested here.
    op->removeObserver(token);
    willChangeValueForKey(kIsReady);
    {
        std::lock_guard lk(m_);
        std::erase(dependencies_, op);
    }
    didChangeValueForKey(kIsReady);
}

std::vector<std::shared_ptr<NSOperation>> NSOperation::dependencies() const {
    std::lock_guard lk(m_);
    return dependencies_;
}

// ---- properties ----

std::function<void()> NSOperation::completionBlock() const {
    std::lock_guard lk(m_);
    return completionBlock_;
}

void NSOperation::setCompletionBlock(std::function<void()> block) {
    // Declared before the guard, so the old block is destroyed after the unlock. Its captures may
    // have destructors that call back into this operation, which would deadlock on m_.
    std::function<void()> dead;
    std::lock_guard lk(m_);
    dead = std::move(completionBlock_);
    completionBlock_ = std::move(block);
}

NSOperationQueuePriority NSOperation::queuePriority() const {
    std::lock_guard lk(m_);
    return priority_;
}

void NSOperation::setQueuePriority(NSOperationQueuePriority priority) {
    std::lock_guard lk(m_);
    priority_ = priority;
}

std::string NSOperation::name() const {
    std::lock_guard lk(m_);
    return name_;
}

void NSOperation::setName(std::string name) {
    std::lock_guard lk(m_);
    name_ = std::move(name);
}

// Waits for finishHandled_ rather than finished_, so it also works for subclasses that keep their
// own finished state, provided they announce isFinished. The loop absorbs spurious wakeups.
void NSOperation::waitUntilFinished() {
    std::unique_lock lk(m_);
    while (!finishHandled_) finishedCondition_.wait(lk);
}

// ---- observing ----

uint64_t NSOperation::addObserver(Observer observer, bool prior) {
    auto entry = std::make_shared<ObserverEntry>();
    entry->prior = prior;
    entry->observer = std::move(observer);
    std::lock_guard lk(m_);
    // Tokens count up from 1 within each operation, so one is meaningful only to the operation
    // that issued it.
    entry->token = ++nextToken_;
    observers_.push_back(entry);
    return entry->token;
}

// Clearing active makes an announcement already walking its copy of the list skip this entry. A
// call already under way is not waited for.
void NSOperation::removeObserver(uint64_t token) {
    std::shared_ptr<ObserverEntry> removed;  // released after the lock
    std::lock_guard lk(m_);
    for (auto it = observers_.begin(); it != observers_.end(); ++it) {
        if ((*it)->token == token) {
            (*it)->active.store(false);
            removed = std::move(*it);
            observers_.erase(it);
            return;
        }
    }
}

void NSOperation::announce(const std::string& keyPath, bool prior) {
    std::vector<std::shared_ptr<ObserverEntry>> observers;
    {
        std::lock_guard lk(m_);
        // The copy lets observers add or remove observers while being called; one added now first
        // hears the next announcement.
        observers = observers_;
    }
    for (const auto& entry : observers) {
        if ((!prior || entry->prior) && entry->active.load())
            entry->observer(*this, keyPath, prior);
    }
}

void NSOperation::willChangeValueForKey(const std::string& keyPath) { announce(keyPath, true); }

void NSOperation::didChangeValueForKey(const std::string& keyPath) {
    // Finish first, so that an observer that waits or drops the operation sees it done.
    if (keyPath == kIsFinished && isFinished()) finishedAnnounced();
    announce(keyPath, false);
}

void NSOperation::finishedAnnounced() {
    std::function<void()> completion;
    {
        std::lock_guard lk(m_);
        // Subclasses may announce isFinished repeatedly; only the first pass gets beyond this
        // check, so the completion block is queued at most once.
        if (finishHandled_) return;
        finishHandled_ = true;
        completion = std::move(completionBlock_);
        completionBlock_ = nullptr;
        finishedCondition_.notifyAll();
    }
    if (completion) DispatchQueue::global()->async(std::move(completion));
}

// ---- NSBlockOperation ----

std::shared_ptr<NSBlockOperation> NSBlockOperation::blockOperationWithBlock(
    std::function<void()> block) {
    auto op = std::make_shared<NSBlockOperation>();
    op->addExecutionBlock(std::move(block));
    return op;
}

void NSBlockOperation::addExecutionBlock(std::function<void()> block) {
    if (!block) return;
    std::lock_guard lk(blocksMutex_);
    if (blocksTaken_) return;
    blocks_.push_back(std::move(block));
}

size_t NSBlockOperation::executionBlockCount() const {
    std::lock_guard lk(blocksMutex_);
    return blocks_.size();
}

void NSBlockOperation::main() {
    std::vector<std::function<void()>> blocks;
    {
        std::lock_guard lk(blocksMutex_);
        // From here on addExecutionBlock ignores new blocks, including ones added by a running
        // block, and executionBlockCount() answers 0 after the swap.
        blocksTaken_ = true;
        blocks.swap(blocks_);
    }
    for (auto& block : blocks) {
        block();
        // Frees each block's captures before the next block runs, not when the whole list is done.
        block = nullptr;
    }
}
