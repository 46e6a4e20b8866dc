// A results window on an election of the shipped data, with its map, fully
// loaded, shown at 1000 × 700 on the map tab; for the tests of the map tab
// and of the window's commands.
#pragma once

#include "../table/guiapp.h"
#include "results/datamodule.h"
#include "results/resultsserver.h"
#include "shippeddata.h"
#include "window/applicationidle.h"
#include "window/infotableform.h"
#include "window/maptab.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace vm::test {

constexpr int kDipl2010 = 50; // districts and municipalities on the map
constexpr int kAyun2010 = 51; // municipalities only
constexpr int kPres2012 = 53; // a table with districts, a map without them

struct ShippedWindow {
    // loaded: run the background load to its end before showing.
    explicit ShippedWindow(int key, bool loaded = true) {
        GuiApp();
        UseShippedData(dm);
        TApplicationIdle::Instance().SetOnIdle(nullptr);
        form = std::make_unique<TInfoTableForm>(dm);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->resize(1000, 700);
        form->InitializeMe(dm.GetNombreTabla(key), key, dm.GetDescripcion(key));
        while (loaded && !TApplicationIdle::Instance().RunTurn()) {
        }
        form->show();
        form->SetResultTabIndex(tbCartografia);
        QCoreApplication::processEvents();
    }
    TMapTab& tab() { return *form->MapTab(); }
    // The first row of a level (of that key when one is given), in table order.
    TResultsNode* row(TSourceLevel level, int key = 0) {
        TResultsNode* found = nullptr;
        forRowsOf(level, [&](TResultsNode* n) {
            if (key && keyOf(level) != key) return false;
            found = n;
            return true;
        });
        return found;
    }
    // Every row of a place at a level, in table order.
    std::vector<TResultsNode*> rows(TSourceLevel level, int key) {
        std::vector<TResultsNode*> found;
        forRowsOf(level, [&](TResultsNode* n) {
            if (keyOf(level) == key) found.push_back(n);
            return false;
        });
        return found;
    }
    // Visits the rows of a level in table order, the server on each row's
    // record, until visit answers true.
    template <class Visit> void forRowsOf(TSourceLevel level, Visit visit) {
        std::vector<TResultsNode*> stack{form->ResDataTree->StateRootNode()};
        while (!stack.empty()) {
            TResultsNode* n = stack.back();
            stack.pop_back();
            if (form->ResDataTree->GetNodeSourceLevel(n) == level) {
                form->ResDataTree->JumpToSourceRecord(n);
                if (visit(n)) return;
                continue;
            }
            for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
                stack.push_back(it->get());
        }
    }
    int keyOf(TSourceLevel level) {
        return form->ResServer()->FieldBySourceLevel(level)->AsInteger();
    }

    TTarvDataMod dm{QStringLiteral(VELMARIN_SHIPPED_ATLAS "/config.xml")};
    std::unique_ptr<TInfoTableForm> form;
};

} // namespace vm::test
