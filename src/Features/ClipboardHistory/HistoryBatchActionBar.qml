import QtQuick
import Pastrelo

// The history's batch bar: the shared bar over the history's selection.
BatchActionBar {
    id: bar

    required property ClipboardHistoryViewState viewState
    readonly property ClipboardHistoryViewModel viewModel: viewState.viewModel

    model: viewState.batchBar
    onSelectAll: viewModel.selectAll()
    onCopy: viewModel.copySelected()
    onDeleteSelected: viewModel.deleteSelected()
    onPaste: viewState.returnPressed()
    onDone: viewModel.clearSelection()
}
