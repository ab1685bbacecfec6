/* Orrindale's window skin: a calm blue-grey look with clear, readable controls. It is a Qt
   style sheet; the window applies it at start-up when it is installed as x/o.cjs beside the
   program. Fonts are left to the window. */

QPushButton {
    color: #1b2430;
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #fbfcfe, stop: 1 #dbe4ee);
    border: 1px solid #8a9bb0;
    border-radius: 4px;
    padding: 2px 8px;
}
QPushButton:hover {
    background-color: #e8f0f8;
    border-color: #3a6ea5;
}
QPushButton:pressed {
    background-color: #c9d8e8;
}
QPushButton:focus {
    border-color: #3a6ea5;
}
QPushButton:disabled {
    color: #8a94a0;
    background-color: #eceff2;
    border-color: #c3cad2;
}

QGroupBox {
    color: #2c4a6b;
    border: 1px solid #aab7c6;
    border-radius: 5px;
    margin-top: 7px;
}
QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 8px;
    padding: 0 3px;
}

QTreeView, QListView, QTreeWidget, QListWidget {
    color: #1b2430;
    background-color: #ffffff;
    border: 1px solid #8a9bb0;
    selection-background-color: #3a6ea5;
    selection-color: #ffffff;
}
QHeaderView {
    background-color: #e3eaf2;
}
QHeaderView::section {
    color: #1b2430;
    background-color: #e3eaf2;
    border: none;
    border-bottom: 1px solid #aab7c6;
    padding: 3px 6px;
}

QLineEdit {
    color: #1b2430;
    background-color: #ffffff;
    border: 1px solid #8a9bb0;
    border-radius: 3px;
    padding: 1px 4px;
    selection-background-color: #3a6ea5;
}
QLineEdit:disabled {
    color: #8a94a0;
    background-color: #eceff2;
}

QProgressBar {
    color: #1b2430;
    background-color: #ffffff;
    border: 1px solid #8a9bb0;
    border-radius: 3px;
    text-align: center;
}
QProgressBar::chunk {
    background-color: #4f8a63;
}

QToolTip {
    color: #1b2430;
    background-color: #fffbe6;
    border: 1px solid #c8b96a;
}
