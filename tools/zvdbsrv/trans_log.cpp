// Transaction stack and undo logs of one connection (see trans_log.h).
#include "zvdbsrv/trans_log.h"

// Holds the nested levels in a vector, outermost first, each with its undo actions in the order
// the changes were made. Committing moves a level's actions outwards, into prepared_undo_ once no
// level is left, while rolling back runs them from the end and drops the level.
int ZvTxStack::find(uint32_t id) const {
    for (int i = level() - 1; i >= 0; --i)
        if (levels_[static_cast<size_t>(i)].id == id)
            return i;
    return -1;
}

void ZvTxStack::run(std::vector<std::function<void()>>& undo) {
    for (auto it = undo.rbegin(); it != undo.rend(); ++it)
        (*it)();
    undo.clear();
}

void ZvTxStack::begin(uint32_t id) {
    finish_prepared();
    levels_.push_back(Level{id, {}});
}

void ZvTxStack::add_undo(std::function<void()> undo) {
    if (!levels_.empty())
        levels_.back().undo.push_back(std::move(undo));
    else if (prepared_)
        prepared_undo_.push_back(std::move(undo));
}

void ZvTxStack::rollback_to(int level) {
    while (this->level() > level) {
        run(levels_.back().undo);
        levels_.pop_back();
    }
}

void ZvTxStack::commit(int count, bool final) {
    for (; count > 0 && !levels_.empty(); --count) {
        std::vector<std::function<void()>> undo = std::move(levels_.back().undo);
        levels_.pop_back();
        std::vector<std::function<void()>>& into = levels_.empty() ? prepared_undo_ : levels_.back().undo;
        // Appending keeps the order of the changes: outer [a, b] and inner [c] become [a, b, c],
        // which a later rollback runs as c, b, a.
        into.insert(into.end(), std::make_move_iterator(undo.begin()), std::make_move_iterator(undo.end()));
        if (levels_.empty())
            prepared_ = true;
    }
    if (final)
        finish_prepared();
}

void ZvTxStack::finish_prepared() {
    prepared_undo_.clear();
    prepared_ = false;
}

// begin() clears prepared work and commit() prepares only when the last level goes, so open levels
// and prepared work never exist together.
void ZvTxStack::abandon() {
    rollback_to(0);
    run(prepared_undo_);
    prepared_ = false;
}
