;;; vt-load: the rows of a file that VORTELAN has converted, as a list of
;;; lists, each row's items read as AutoLISP reads them (numbers as numbers).
;;;
;;;   (load "vt-load.lsp")
;;;   (setq pts (vt-load "C:/DATA/POINTS.TXT"))
;;;   ;; ((1.0 2.0 3.0) (4.0 5.0 6.0) (7.0 8.0 9.0) (10.5 -2.25 0.0))
;;;
;;; Gives nil when the file cannot be opened, holds no rows, or is not a
;;; converted file. The file holds one row a line: the first begins with
;;; '((, every later one with two blanks and (, and the closing line is " )".
;;; Each row is read on its own, so a large file loads in one pass, and
;;; nothing read is evaluated: a file is only ever data.
(defun vt-load (name / f line rows)
  (if (setq f (open name "r"))
    (progn
      (if (and (setq line (read-line f)) (= (substr line 1 3) "'(("))
        (progn
          (setq line (substr line 3))   ; the first row, less the quote and the outer (
          ;; A line end left by the host (CR) is blank to READ and does not
          ;; hide the closing line either.
          (while (and line (/= (substr line 1 2) " )"))
            (setq rows (cons (read line) rows))
            (setq line (read-line f)))))
      (close f)
      (reverse rows))))
