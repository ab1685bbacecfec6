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
/* Focus is a border twice as strong (the padding keeps the caption in place) rather than a
   rectangle inside the button, which the longest captions would run over. */
QPushButton:focus {
    border: 2px solid #3a6ea5;
    padding: 1px 7px;
    outline: none;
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
    padding: 1px;
    selection-background-color: #3a6ea5;
    selection-color: #ffffff;
}
/* The focused list says so with a frame twice as strong (the padding keeps its size). */
QTreeView:focus, QListView:focus, QTreeWidget:focus, QListWidget:focus {
    border: 2px solid #3a6ea5;
    padding: 0px;
}
QHeaderView {
    background-color: #e3eaf2;
}
/* The divider at each column's right edge is what the user drags to widen it. */
QHeaderView::section {
    color: #1b2430;
    background-color: #e3eaf2;
    border: none;
    border-bottom: 1px solid #aab7c6;
    border-right: 2px solid #6f8299;
    padding: 3px 6px;
}

/* Scroll bars: a handle that stands out from its track (3.5:1). */
QScrollBar:vertical {
    background-color: #eef2f6;
    width: 14px;
    margin: 0px;
    border-left: 1px solid #c3cad2;
}
QScrollBar:horizontal {
    background-color: #eef2f6;
    height: 14px;
    margin: 0px;
    border-top: 1px solid #c3cad2;
}
QScrollBar::handle:vertical {
    background-color: #6f8299;
    min-height: 24px;
    margin: 2px 2px 2px 3px;
    border-radius: 4px;
}
QScrollBar::handle:horizontal {
    background-color: #6f8299;
    min-width: 24px;
    margin: 3px 2px 2px 2px;
    border-radius: 4px;
}
QScrollBar::handle:hover, QScrollBar::handle:pressed {
    background-color: #3a6ea5;
}
QScrollBar::add-line, QScrollBar::sub-line {
    width: 0px;
    height: 0px;
    border: none;
    background: none;
}
QScrollBar::add-page, QScrollBar::sub-page {
    background: none;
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
/* The text stays readable over the filled part (4.9:1), which still stands out from the
   empty part (3.2:1). */
QProgressBar::chunk {
    background-color: #5b9f72;
}

QToolTip {
    color: #1b2430;
    background-color: #fffbe6;
    border: 1px solid #c8b96a;
}
